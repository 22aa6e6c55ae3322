#pragma once
// The hourglass for the length of a scope: long work on the user-interface thread shows
// it and puts the arrow back however the work ends.

#include <QApplication>

namespace korvane {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace korvane
