#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/tools/FeatureKeys.h"
#include "app/tools/ToolWindow.h"
#include "sdk/CameraFeatures.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QelVideo;

// The own settings of each channel's camera, as the camera describes them: the feature tree with
// type, value, unit, range, increment and access, filtered by the user level and a search text,
// and an editor for the selected feature. Read-only values are read again twice a second, only
// for the rows on screen. "Copy as keys" and "Save as..." keep the changed features as
// Feature.<name> lines. A tool window of the main window (ToolWindow).
class CameraSettingsWindow : public ToolWindow
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 500;

    // video: the device whose session's cameras are shown (borrowed, outlives the window);
    // configFile: the file the session was opened with, the model of "Save as...".
    CameraSettingsWindow(QWidget* owner, QelVideo& video, std::function<QString()> configFile);

    // After the main window's session changed: the features of the new session, or none.
    void followSession();

    // The changed features of the shown channel, as "Copy as keys" gives them.
    std::vector<featurekeys::Key> changedKeys() const;
    // How many times read-only values were read for the refresh.
    quint64 refreshedReads() const { return refreshedReads_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    void loadChannel();
    void applyFilter();
    void showSelected();
    void showRow(QTreeWidgetItem& item, const CameraFeature& feature);
    void refreshReadOnly();
    // Writes the selected feature, or runs it; reports a refusal in the window.
    void writeSelected(const QString& value);
    void cmdExecute_Click();
    void cmdCopyKeys_Click();
    void cmdSaveAs_Click();
    bool confirmed(const CameraFeature& feature);
    void report(const QString& text, bool refused);
    const CameraFeature* selected() const;

    QelVideo& video_;
    std::function<QString()> configFile_;
    std::shared_ptr<CameraFeatures> features_;
    int channel_ = 0;
    std::map<QString, CameraFeature> shown_; // by name, as last read
    std::map<QString, QTreeWidgetItem*> rows_;
    // Per channel: the features changed in the window, in the order of their first change.
    std::map<int, std::vector<QString>> changed_;
    quint64 refreshedReads_ = 0;
    bool filling_ = false; // the editors are being set from the camera, not by the user

    QComboBox* cboChannel_ = nullptr;
    QComboBox* cboVisibility_ = nullptr;
    QLineEdit* txtSearch_ = nullptr;
    QLabel* lblSummary_ = nullptr;
    QTreeWidget* treFeatures_ = nullptr;
    QLabel* lblFeature_ = nullptr;
    QSlider* sldValue_ = nullptr;
    QDoubleSpinBox* spnValue_ = nullptr;
    QComboBox* cboEntry_ = nullptr;
    QCheckBox* chkValue_ = nullptr;
    QLineEdit* txtValue_ = nullptr;
    QPushButton* cmdExecute_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QPushButton* cmdCopyKeys_ = nullptr;
    QPushButton* cmdSaveAs_ = nullptr;
    QTimer* tmrRefresh_ = nullptr;
};
