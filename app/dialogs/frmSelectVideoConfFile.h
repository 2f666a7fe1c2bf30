#pragma once

#include <QString>

class QWidget;
class Services;

// The choice of the video configuration file. The object lives to the end of the application and
// keeps the path last confirmed with OK; its window is built anew at every showing.
class frmSelectVideoConfFile
{
public:
    explicit frmSelectVideoConfFile(const Services& services) : services_(services) { }

    // The full path of the file last confirmed with OK, empty until the first confirmation.
    QString strVideoConfFilePath() const { return strVideoConfFilePath_; }
    void strVideoConfFilePath(const QString& path) { strVideoConfFilePath_ = path; }

    // Builds the window, runs its load handling, shows it modally and returns once it has closed.
    void Show(QWidget* owner);

    // The next showing, and that one only, opens the folder of file (an absolute path) with the
    // file selected once the load handling has run; the user still confirms with OK.
    void startFirstShowingAt(const QString& file) { firstShowingFile_ = file; }

private:
    const Services& services_;
    QString strVideoConfFilePath_;
    QString firstShowingFile_;
};
