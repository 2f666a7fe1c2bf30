#pragma once

#include <memory>

#include <QString>

class QWidget;
class Services;
class frmFileSaveWindow;

// A general "save file" chooser. The object lives to the end of the application with its pattern,
// default extension and result; its window is built at the first pattern write or showing and
// destroyed after every showing, so that each save starts afresh at the application's folder.
class frmFileSave
{
public:
    explicit frmFileSave(const Services& services);
    ~frmFileSave();
    frmFileSave(const frmFileSave&) = delete;
    frmFileSave& operator=(const frmFileSave&) = delete;

    // Stores the pattern and applies it to the file list at once, building the window first if
    // needed (which runs its load handling).
    void strPattern(const QString& pattern);
    // The extension, without the dot, added to a composed path that holds no ".".
    void strDefaultExtension(const QString& extension) { strDefaultExtension_ = extension; }
    // The path composed by OK; empty after any other way of leaving the dialog.
    QString strFilePath() const { return strFilePath_; }

    // Shows the window modally, building it first if needed, and returns once it has closed.
    void Show(QWidget* owner);

private:
    frmFileSaveWindow& window();

    const Services& services_;
    QString strPattern_ = QStringLiteral("*.*");
    QString strDefaultExtension_;
    QString strFilePath_;
    std::unique_ptr<frmFileSaveWindow> window_;
};
