#pragma once

#include <QJsonArray>
#include <QString>

// The web contents the fake hosts serve ("/api/v3/web-contents") and the
// pictures of the web-content proxy ("/proxy/web-content/...").
class FakeWebContents
{
public:
    // Paths of the served pictures; the slow one answers after kSlowImageMs,
    // the missing one is a 404.
    static constexpr int kSlowImageMs = 2500;
    static QString imagePath(const QString &name);
    static QString slowImageName();
    static QString missingImageName();

    // A believable set of "ads" for "en" or "zh_hans" (every field type,
    // app lists, channel patterns, version bounds, audiences, frequencies,
    // behaviours, display times and bodies with relative links).
    static QJsonArray defaultAds(const QString &lang);
    // A FAQ for "en" or "zh_hans": categories with character references,
    // both brands' "field_apps", "field_links" texts (one broken), app
    // content beside the web body.
    static QJsonArray defaultFaq(const QString &lang);

    // Guided tours for "home", "setting" and "account": two tours merged on
    // "home" (the second naming "setting" as the next page), a missing
    // picture on "setting", and the items a client drops (empty id, broken
    // extra configuration, versions out of range, an excluded channel).
    static QJsonArray defaultTours(const QString &lang);
    // Serve defaultTours for "tour" (off unless asked: tests that do not
    // expect an overlay would find one in their way).
    static void setDefaultToursServed(bool on);
    static QString tourImagePath(const QString &name);

    // What the shared handler serves for a content type and language as the
    // request names it ("zh_hans" as given); tests restore with reset().
    static void setItems(const QString &contentType, const QString &lang, const QJsonArray &items);
    // The first request for "zh-hans" of any type gets a 404 (on by default).
    static void setFirstNormalisedChineseMissing(bool on);
    // HTTP replies in Chinese carry "data" as one line of JSON text (on by default).
    static void setChineseAsText(bool on);
    static void reset();
};
