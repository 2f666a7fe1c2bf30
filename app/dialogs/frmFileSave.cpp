#include "frmFileSave.h"

#include "frmFileSaveWindow.h"
#include "platform/Services.h"

frmFileSave::frmFileSave(const Services& services) : services_(services) { }
frmFileSave::~frmFileSave() = default;

void frmFileSave::strPattern(const QString& pattern)
{
    strPattern_ = pattern;
    window().setPattern(pattern);
}

void frmFileSave::Show(QWidget* owner)
{
    frmFileSaveWindow& shown = window();
    // Taken over from window_, so that the window goes with this showing whatever happens.
    const std::unique_ptr<frmFileSaveWindow> closing = std::move(window_);
    if (owner)
        shown.setParent(owner->window(), shown.windowFlags());
    shown.setDefaultExtension(strDefaultExtension_);
    strFilePath_.clear();
    services_.showModal(shown);
    strFilePath_ = shown.result() == QDialog::Accepted ? shown.confirmedPath() : QString();
}

frmFileSaveWindow& frmFileSave::window()
{
    if (!window_) {
        // Kept only once its load handling has run through.
        auto built = std::make_unique<frmFileSaveWindow>(services_);
        built->Form_Load(strPattern_);
        window_ = std::move(built);
    }
    return *window_;
}
