#pragma once

#include <QObject>

// The change-notifying "closed" value shared by an overlay handle and its view.
class LoadingOverlayClosed : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool value() const { return m_value; }
    void set(bool value)
    {
        if (m_value == value)
            return;
        m_value = value;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    bool m_value = false;
};
