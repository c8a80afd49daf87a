#pragma once
// Where the console's features report what the operator would see of them beside the windows (a lamp
// that changed, a contact's presence, the screen-pop clients, the directory database's state): the text
// console prints each as a line, the window writes it to the trace log. Main thread, except where a
// feature says otherwise.

#include <QString>

class IConsoleLines {
public:
    virtual ~IConsoleLines() = default;
    virtual void Print(const QString& line) const = 0;
};
