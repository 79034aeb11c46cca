#pragma once

#include <QObject>
#include <QPointer>

#include <type_traits>

// Use in every member coroutine of an object that can be destroyed while it waits (a page, dialog or list
// state, a service a page owns): `const ResumeGuard self(this);` first, then `if (!self) co_return;` after
// each co_await.
template <class T> class ResumeGuard
{
    using Object = std::remove_const_t<T>;
    static_assert(std::is_base_of_v<QObject, Object>, "ResumeGuard watches a QObject");

public:
    explicit ResumeGuard(T *owner)
        : m_owner(const_cast<Object *>(owner))
    { }

    // The owner while it lives, else none: the only way back to it after an await.
    T *data() const { return m_owner.data(); }
    operator T *() const { return m_owner.data(); }
    T *operator->() const { return m_owner.data(); }
    operator QPointer<Object>() const { return m_owner; }

private:
    QPointer<Object> m_owner;
};

template <class T> ResumeGuard(T *) -> ResumeGuard<T>;
