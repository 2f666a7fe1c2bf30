#pragma once

#include "ToolWindow.h"
#include "platform/LogHistory.h"

class QListWidget;
class QPushButton;

// The lines the program reported (LogHistory.h), with their time, from the start of the process:
// it follows new lines while open, scrolling along when it is at the bottom; "Clear" forgets them,
// "Copy" puts the selected lines, or all of them, on the clipboard. A tool window of the main
// window; the lines are in a fixed-pitch face, so that their times line up.
class LogWindow : public ToolWindow
{
    Q_OBJECT
public:
    explicit LogWindow(QWidget* owner);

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
