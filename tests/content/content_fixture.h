#pragma once

// A clean host state with one fake host in use, the ads and web contents of
// the fake reset, and no official web domain.
#include "api/api_service.h"
#include "api/remote_config.h"
#include "content/ad_service.h"
#include "tests/api/discovery_fixture.h"
#include "tests/fake_service/web_contents_endpoints.h"

class ContentFixture : public DiscoveryFixture
{
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        FakeWebContents::reset();
        AdService::resetForTests();
        api().clearFetchTimes();
        api().inFlight().clear();
        api().setServerUpdateTimes(QJsonObject {}, true);
        RemoteConfig::setOfficialWebDomainForTests(QString());
        host = fake.addHost();
        activeHosts() = { host->httpBase() };
        setCurrentHost(host->httpBase());
        setAppContextReady(true);
    }
    void TearDown() override
    {
        FakeWebContents::reset();
        AdService::resetForTests();
        api().clearFetchTimes();
        api().inFlight().clear();
        api().setServerUpdateTimes(QJsonObject {}, true);
        RemoteConfig::setOfficialWebDomainForTests(QString());
        DiscoveryFixture::TearDown();
    }
    static ApiService &api() { return ApiService::instance(); }
    QStringList requestedLanguages() const
    {
        QStringList out;
        for (const FakeRequest &r : host->requestsTo(QStringLiteral("/api/v3/web-contents")))
            out << r.params.value(QStringLiteral("content_language")).toString();
        return out;
    }

    // The paths of the requests that reached the host ending with this text
    // (picture fetches of the image cache among them).
    QStringList requestedEndingWith(const QString &suffix) const
    {
        QStringList out;
        for (const FakeRequest &r : host->requests())
            if (r.path.endsWith(suffix))
                out << r.path;
        return out;
    }

    FakeHost *host = nullptr;
};
