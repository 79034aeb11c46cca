#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <functional>
#include <optional>

// The port check's dialog: the report of the local ports.
class PortCheckDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString report MEMBER m_report NOTIFY changed)
    Q_PROPERTY(QString reportHtml READ reportHtml NOTIFY changed)

public:
    using QObject::QObject;
    QString title() const { return QStringLiteral("Port check (127.0.0.1)"); }
    QString report() const { return m_report; }
    QString reportHtml() const
    {
        return QStringLiteral("<div style=\"line-height:140%\">")
            + m_report.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))
            + QStringLiteral("</div>");
    }
    void setReport(const QString &report)
    {
        m_report = report;
        Q_EMIT changed();
    }
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();
    void popRequested(const QVariant &result);

private:
    QString m_report;
};

// The state behind the "Check Ports" button. The check runs while the
// button's page is there; a page closed before the probes end shows nothing.
class PortCheckButtonState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checking READ checking NOTIFY changed)

public:
    using QObject::QObject;
    bool checking() const { return m_checking; }
    Q_INVOKABLE void check();

Q_SIGNALS:
    void changed();

private:
    bool m_checking = false;
};

// Probes the ports at once and, when the page is still mounted, shows the
// report. The report, or none when the page went.
QCoro::Task<std::optional<QString>> checkLocalPorts(std::function<bool()> mounted);
