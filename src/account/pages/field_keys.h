#pragma once

#include <QString>
#include <qnamespace.h>

// Return or Enter (the number pad's).
inline bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A key pressed in a form field that submits the form: Return or Enter on a
// field with text, or Select where the form takes it (a remote's OK).
inline bool submitsField(int key, const QString &text, bool selectSubmits)
{
    return (isEnterKey(key) && !text.isEmpty()) || (selectSubmits && key == Qt::Key_Select);
}
