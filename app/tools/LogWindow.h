#pragma once

#include <QWidget>

#include "platform/LogHistory.h"

class QListWidget;
class QPushButton;

// The lines the program reported (LogHistory.h), with their time, from the start of the process:
// it follows new lines while open, scrolling along when it is at the bottom; "Clear" forgets them,
// "Copy" puts the selected lines, or all of them, on the clipboard. A window of its own, owned
// by the main window; it never keeps the application running once the main window has closed.
class LogWindow : public QWidget
{
    Q_OBJECT
public:
    explicit LogWindow(QWidget* owner);

    // Shows or hides the window.
    void toggle();

    // One line as listed and copied: "hh:mm:ss.zzz  text", local time.
    static QString lineText(const qellog::LoggedLine& line);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    void takeNewLines();
    void cmdClear_Click();
    void cmdCopy_Click();

    qellog::LogNotifier notifier_;
    QListWidget* lstLines_ = nullptr;
    QPushButton* cmdClear_ = nullptr;
    QPushButton* cmdCopy_ = nullptr;
    quint64 seen_ = 0; // serial of the latest line listed
};
