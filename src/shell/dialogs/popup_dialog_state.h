#pragma once

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>

#include <functional>

// The message dialog: an optional header, a title, paragraphs (plain or
// HTML), a dismiss button, an optional do-not-show-again row and an optional
// action. Its answer is true for the dismiss button and none otherwise.
class PopupDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title MEMBER m_title NOTIFY changed)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(QStringList extraParagraphs READ extraParagraphs WRITE setExtraParagraphs NOTIFY changed)
    // Each paragraph as {text, html}.
    Q_PROPERTY(QVariantList paragraphs READ paragraphs NOTIFY changed)
    // Name of a QML view shown above the title ("WarningDialogIcon",
    // "ErrorImage", ...), or a component given from QML.
    Q_PROPERTY(QString headerView MEMBER m_headerView NOTIFY changed)
    Q_PROPERTY(QQmlComponent *header MEMBER m_header NOTIFY changed)
    // The header is a busy indicator: see-through surface, white text.
    Q_PROPERTY(bool headerIsProgress MEMBER m_headerIsProgress NOTIFY changed)
    // Behind the content of a see-through surface: dims what lies under it
    // so the white text does not cross the page's own labels; transparent
    // for a white surface.
    Q_PROPERTY(QColor scrimColor READ scrimColor NOTIFY changed)
    // Transparent while not given (the view then takes the brand colour).
    Q_PROPERTY(QColor titleColor READ titleColor WRITE setTitleColor NOTIFY changed)
    // The colour the title is drawn in: the given one, else the brand's
    // primary colour.
    Q_PROPERTY(QColor shownTitleColor READ shownTitleColor NOTIFY changed)
    // Qt alignment flags; 0 leaves the text's natural start alignment.
    Q_PROPERTY(int paragraphAlignment MEMBER m_paragraphAlignment NOTIFY changed)
    Q_PROPERTY(QString dismissLabel READ dismissLabel WRITE setDismissLabel NOTIFY changed)
    Q_PROPERTY(bool fullWidthDismiss MEMBER m_fullWidthDismiss NOTIFY changed)
    Q_PROPERTY(bool hideDismiss MEMBER m_hideDismiss NOTIFY changed)
    Q_PROPERTY(bool closeButton MEMBER m_closeButton NOTIFY changed)
    Q_PROPERTY(QQmlComponent *action MEMBER m_action NOTIFY changed)
    Q_PROPERTY(QQmlComponent *customContent MEMBER m_customContent NOTIFY changed)
    Q_PROPERTY(QString checkboxLabel MEMBER m_checkboxLabel NOTIFY changed)
    Q_PROPERTY(QVariant checkboxValue READ checkboxValue WRITE setCheckboxValue NOTIFY checkboxChanged)
    Q_PROPERTY(
        QJSValue checkboxCallback READ checkboxCallback WRITE setCheckboxCallback NOTIFY checkboxChanged)
    Q_PROPERTY(bool hasCheckbox READ hasCheckbox NOTIFY checkboxChanged)
    // Dialogs on a tablet are at most 400 wide.
    Q_PROPERTY(bool tablet READ isTablet CONSTANT)

public:
    explicit PopupDialogState(QObject *parent = nullptr);

    QString message() const { return m_message; }
    void setMessage(const QString &message);
    QStringList extraParagraphs() const { return m_extra; }
    void setExtraParagraphs(const QStringList &paragraphs);
    QVariantList paragraphs() const { return m_paragraphs; }

    QVariant checkboxValue() const { return m_checkboxValue; }
    void setCheckboxValue(const QVariant &value);
    bool hasCheckbox() const;
    bool isTablet() const;
    // For C++ callers: called with each new value of the row.
    void setCheckboxHandler(std::function<void(bool)> handler);
    QJSValue checkboxCallback() const { return m_checkboxCallback; }
    void setCheckboxCallback(const QJSValue &callback);

    void setTitle(const QString &title)
    {
        m_title = title;
        Q_EMIT changed();
    }
    void setHeaderView(const QString &view)
    {
        m_headerView = view;
        Q_EMIT changed();
    }
    void setHeaderIsProgress(bool progress)
    {
        m_headerIsProgress = progress;
        Q_EMIT changed();
    }
    QColor titleColor() const { return m_titleColor.isValid() ? m_titleColor : QColor(Qt::transparent); }
    QColor shownTitleColor() const;
    QColor scrimColor() const;
    void setTitleColor(const QColor &color)
    {
        m_titleColor = color;
        Q_EMIT changed();
    }
    void setParagraphAlignment(int alignment)
    {
        m_paragraphAlignment = alignment;
        Q_EMIT changed();
    }
    QString dismissLabel() const;
    void setDismissLabel(const QString &label)
    {
        m_dismissLabel = label;
        Q_EMIT changed();
    }
    void setFullWidthDismiss(bool on)
    {
        m_fullWidthDismiss = on;
        Q_EMIT changed();
    }
    void setHideDismiss(bool on)
    {
        m_hideDismiss = on;
        Q_EMIT changed();
    }
    void setCloseButton(bool on)
    {
        m_closeButton = on;
        Q_EMIT changed();
    }
    void setCheckboxLabel(const QString &label)
    {
        m_checkboxLabel = label;
        Q_EMIT changed();
    }

    // A tap on the row inverts the value; the checkbox itself reports one
    // (a change without a value is ignored). Both call the handler.
    Q_INVOKABLE void toggleCheckbox();
    Q_INVOKABLE void checkboxReported(const QVariant &value);

    // The dismiss button: closes with true.
    Q_INVOKABLE void dismiss();
    // The close button: closes with no value.
    Q_INVOKABLE void closeWithoutValue();
    // Closes the dialog route this state belongs to with the result.
    Q_INVOKABLE void pop(const QVariant &result = QVariant());

Q_SIGNALS:
    void changed();
    void checkboxChanged();
    // Asked to close when no router route owns this state (gallery, tests).
    void popRequested(const QVariant &result);

private:
    void report(bool value);
    void rebuildParagraphs();

    QString m_title;
    QString m_message;
    QStringList m_extra;
    QVariantList m_paragraphs;
    QString m_headerView;
    QQmlComponent *m_header = nullptr;
    bool m_headerIsProgress = false;
    QColor m_titleColor;
    int m_paragraphAlignment = Qt::AlignHCenter;
    QString m_dismissLabel;
    bool m_fullWidthDismiss = false;
    bool m_hideDismiss = false;
    bool m_closeButton = false;
    QQmlComponent *m_action = nullptr;
    QQmlComponent *m_customContent = nullptr;
    QString m_checkboxLabel;
    QVariant m_checkboxValue;
    QJSValue m_checkboxCallback;
    std::function<void(bool)> m_checkboxHandler;
};

// An error dialog: the brand's error picture (its badge where it has none)
// over the title in the error red.
PopupDialogState *errorDialog(const QString &title);

// The result dialog of a network repair: a success mark and title in the
// brand's accent, or the warning icon over a yellow title.
PopupDialogState *repairNetworkResultDialog(bool success);

// Closes the dialog route that owns the state (or asks its host to) with a
// result; shared by every dialog of the program.
void popDialogState(QObject *state, const QVariant &result);
