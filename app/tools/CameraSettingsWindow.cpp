#include "CameraSettingsWindow.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/AppLogging.h"
#include "platform/Logging.h"
#include "platform/ModalDialog.h"
#include "platform/RegularFile.h"
#include "sdk/QelVideo.h"

namespace {

enum Column { ColName, ColValue, ColType, ColUnit, ColRange, ColIncrement, ColAccess, ColCount };

// A configuration file is small; a larger one is not taken as the model of a copy.
constexpr qint64 kMaxConfigBytes = 1 << 20;
constexpr int kSliderSteps = 1000;

QString number(double v)
{
    return QString::number(v, 'g', 12);
}

bool isNumber(const CameraFeature& f)
{
    return f.type == FeatureType::Integer || f.type == FeatureType::Float;
}

bool editable(const CameraFeature& f)
{
    return !f.drivenBySdk
        && (f.access == FeatureAccess::ReadWrite || f.access == FeatureAccess::WriteOnly);
}

// The slider's steps for a number: one per increment where that fits, else kSliderSteps.
int sliderSteps(const CameraFeature& f)
{
    if (!f.min || !f.max || *f.max <= *f.min)
        return 0;
    const double span = *f.max - *f.min;
    const double inc = f.increment.value_or(f.type == FeatureType::Integer ? 1 : 0);
    if (inc > 0 && span / inc <= kSliderSteps)
        return int(std::llround(span / inc));
    return kSliderSteps;
}

double sliderValue(const CameraFeature& f, int position)
{
    const int steps = sliderSteps(f);
    if (steps <= 0)
        return f.min.value_or(0);
    double v = *f.min + (*f.max - *f.min) * position / steps;
    const double inc = f.increment.value_or(f.type == FeatureType::Integer ? 1 : 0);
    if (inc > 0)
        v = *f.min + std::round((v - *f.min) / inc) * inc;
    return std::clamp(v, *f.min, *f.max);
}

int sliderPosition(const CameraFeature& f, double value)
{
    const int steps = sliderSteps(f);
    if (steps <= 0)
        return 0;
    return int(std::lround((value - *f.min) / (*f.max - *f.min) * steps));
}

bool shownAt(const CameraFeature& f, int level)
{
    // Levels: 0 Beginner, 1 Expert, 2 Guru; Invisible features are never listed.
    switch (f.visibility) {
    case FeatureVisibility::Beginner:
        return true;
    case FeatureVisibility::Expert:
        return level >= 1;
    case FeatureVisibility::Guru:
        return level >= 2;
    case FeatureVisibility::Invisible:
        return false;
    }
    return false;
}

} // namespace

CameraSettingsWindow::CameraSettingsWindow(QWidget* owner, QelVideo& video,
                                           std::function<QString()> configFile)
    : ToolWindow(owner), video_(video), configFile_(std::move(configFile))
{
    setObjectName(QStringLiteral("CameraSettingsWindow"));
    setWindowTitle(QStringLiteral("QELSample - Camera settings"));
    tmrRefresh_ = new QTimer(this);
    tmrRefresh_->setObjectName(QStringLiteral("tmrRefresh"));
    tmrRefresh_->setInterval(kRefreshMs);
    createControls();
    connectHandlers();
    followSession();
}

void CameraSettingsWindow::createControls()
{
    auto* top = new QVBoxLayout(this);
    auto* choices = new QHBoxLayout;
    cboChannel_ = new QComboBox(this);
    cboChannel_->setObjectName(QStringLiteral("cboChannel"));
    cboVisibility_ = new QComboBox(this);
    cboVisibility_->setObjectName(QStringLiteral("cboVisibility"));
    cboVisibility_->addItems({featureVisibilityName(FeatureVisibility::Beginner),
                              featureVisibilityName(FeatureVisibility::Expert),
                              featureVisibilityName(FeatureVisibility::Guru)});
    txtSearch_ = new QLineEdit(this);
    txtSearch_->setObjectName(QStringLiteral("txtSearch"));
    txtSearch_->setPlaceholderText(QStringLiteral("Search"));
    txtSearch_->setClearButtonEnabled(true);
    choices->addWidget(new QLabel(QStringLiteral("Channel"), this));
    choices->addWidget(cboChannel_);
    choices->addWidget(new QLabel(QStringLiteral("Level"), this));
    choices->addWidget(cboVisibility_);
    choices->addWidget(txtSearch_, 1);
    top->addLayout(choices);

    lblSummary_ = new QLabel(this);
    lblSummary_->setObjectName(QStringLiteral("lblSummary"));
    top->addWidget(lblSummary_);

    treFeatures_ = new QTreeWidget(this);
    treFeatures_->setObjectName(QStringLiteral("treFeatures"));
    treFeatures_->setColumnCount(ColCount);
    treFeatures_->setHeaderLabels({QStringLiteral("Feature"), QStringLiteral("Value"),
                                   QStringLiteral("Type"), QStringLiteral("Unit"),
                                   QStringLiteral("Range"), QStringLiteral("Increment"),
                                   QStringLiteral("Access")});
    treFeatures_->setUniformRowHeights(true);
    treFeatures_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    top->addWidget(treFeatures_, 1);

    auto* editor = new QFormLayout;
    lblFeature_ = new QLabel(this);
    lblFeature_->setObjectName(QStringLiteral("lblFeature"));
    lblFeature_->setWordWrap(true);
    editor->addRow(lblFeature_);
    auto* numberRow = new QHBoxLayout;
    sldValue_ = new QSlider(Qt::Horizontal, this);
    sldValue_->setObjectName(QStringLiteral("sldValue"));
    spnValue_ = new QDoubleSpinBox(this);
    spnValue_->setObjectName(QStringLiteral("spnValue"));
    spnValue_->setKeyboardTracking(false);
    numberRow->addWidget(sldValue_, 1);
    numberRow->addWidget(spnValue_);
    editor->addRow(numberRow);
    cboEntry_ = new QComboBox(this);
    cboEntry_->setObjectName(QStringLiteral("cboEntry"));
    editor->addRow(cboEntry_);
    chkValue_ = new QCheckBox(QStringLiteral("On"), this);
    chkValue_->setObjectName(QStringLiteral("chkValue"));
    editor->addRow(chkValue_);
    txtValue_ = new QLineEdit(this);
    txtValue_->setObjectName(QStringLiteral("txtValue"));
    editor->addRow(txtValue_);
    cmdExecute_ = new QPushButton(QStringLiteral("Execute"), this);
    cmdExecute_->setObjectName(QStringLiteral("cmdExecute"));
    editor->addRow(cmdExecute_);
    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setWordWrap(true);
    editor->addRow(lblStatus_);
    top->addLayout(editor);

    auto* buttons = new QHBoxLayout;
    cmdCopyKeys_ = new QPushButton(QStringLiteral("Copy as keys"), this);
    cmdCopyKeys_->setObjectName(QStringLiteral("cmdCopyKeys"));
    cmdSaveAs_ = new QPushButton(QStringLiteral("Save as..."), this);
    cmdSaveAs_->setObjectName(QStringLiteral("cmdSaveAs"));
    buttons->addStretch(1);
    buttons->addWidget(cmdCopyKeys_);
    buttons->addWidget(cmdSaveAs_);
    top->addLayout(buttons);
    resize(720, 560);
    showSelected();
}

void CameraSettingsWindow::connectHandlers()
{
    connect(cboChannel_, &QComboBox::activated, this, [this](int index) {
        channel_ = index;
        loadChannel();
    });
    connect(cboVisibility_, &QComboBox::currentIndexChanged, this,
            &CameraSettingsWindow::applyFilter);
    connect(txtSearch_, &QLineEdit::textChanged, this, &CameraSettingsWindow::applyFilter);
    connect(treFeatures_, &QTreeWidget::currentItemChanged, this,
            &CameraSettingsWindow::showSelected);
    connect(sldValue_, &QSlider::valueChanged, this, [this](int position) {
        if (filling_ || sldValue_->isSliderDown())
            return;
        if (const CameraFeature* f = selected())
            writeSelected(number(sliderValue(*f, position)));
    });
    connect(sldValue_, &QSlider::sliderReleased, this, [this] {
        if (const CameraFeature* f = selected())
            writeSelected(number(sliderValue(*f, sldValue_->value())));
    });
    connect(spnValue_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!filling_)
            writeSelected(number(value));
    });
    connect(cboEntry_, &QComboBox::activated, this,
            [this](int index) { writeSelected(cboEntry_->itemText(index)); });
    connect(chkValue_, &QCheckBox::clicked, this, [this](bool on) {
        writeSelected(on ? QStringLiteral("true") : QStringLiteral("false"));
    });
    connect(txtValue_, &QLineEdit::returnPressed, this,
            [this] { writeSelected(txtValue_->text()); });
    connect(cmdExecute_, &QPushButton::clicked, this, &CameraSettingsWindow::cmdExecute_Click);
    connect(cmdCopyKeys_, &QPushButton::clicked, this, &CameraSettingsWindow::cmdCopyKeys_Click);
    connect(cmdSaveAs_, &QPushButton::clicked, this, &CameraSettingsWindow::cmdSaveAs_Click);
    connect(tmrRefresh_, &QTimer::timeout, this, &CameraSettingsWindow::refreshReadOnly);
}

void CameraSettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    tmrRefresh_->start();
}

void CameraSettingsWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    tmrRefresh_->stop();
}

void CameraSettingsWindow::followSession()
{
    const int channels = video_.featureChannels();
    cboChannel_->clear();
    for (int c = 0; c < channels; ++c)
        cboChannel_->addItem(QStringLiteral("Channel %1").arg(c));
    changed_.clear();
    channel_ = std::clamp(channel_, 0, std::max(0, channels - 1));
    cboChannel_->setCurrentIndex(channels > 0 ? channel_ : -1);
    cboChannel_->setEnabled(channels > 1);
    loadChannel();
}

void CameraSettingsWindow::loadChannel()
{
    features_ = video_.features(channel_);
    treFeatures_->clear();
    shown_.clear();
    rows_.clear();
    lblStatus_->clear();
    lblSummary_->setText(features_->summary());
    // The categories' rows, by their path, as the features come under them.
    std::map<QStringList, QTreeWidgetItem*> categories;
    for (const CameraFeature& f : features_->tree()) {
        QTreeWidgetItem* parent = nullptr;
        if (!f.category.isEmpty()) {
            const auto it = categories.find(f.category);
            if (it != categories.end())
                parent = it->second;
        }
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(treFeatures_);
        item->setData(ColName, Qt::UserRole, f.name);
        item->setToolTip(ColName, f.description.isEmpty() ? f.name : f.description);
        if (f.type == FeatureType::Category)
            categories[f.category + QStringList(f.name)] = item;
        rows_[f.name] = item;
        showRow(*item, f);
        shown_[f.name] = f;
    }
    treFeatures_->expandAll();
    applyFilter();
    showSelected();
    cmdCopyKeys_->setEnabled(features_->hasFeatures());
    cmdSaveAs_->setEnabled(features_->hasFeatures());
}

void CameraSettingsWindow::showRow(QTreeWidgetItem& item, const CameraFeature& f)
{
    item.setText(ColName, f.displayName.isEmpty() ? f.name : f.displayName);
    if (f.type == FeatureType::Category)
        return;
    item.setText(ColValue, f.value);
    item.setText(ColType, featureTypeName(f.type));
    item.setText(ColUnit, f.unit);
    item.setText(ColRange,
                 f.min && f.max ? QStringLiteral("%1 .. %2").arg(number(*f.min), number(*f.max))
                                : QString());
    item.setText(ColIncrement, f.increment ? number(*f.increment) : QString());
    item.setText(ColAccess,
                 f.drivenBySdk ? QStringLiteral("RO (set by the device)")
                               : featureAccessName(f.access));
}

void CameraSettingsWindow::applyFilter()
{
    const int level = cboVisibility_->currentIndex();
    const QString search = txtSearch_->text().trimmed();
    // A category shows while one of its members does: members come after their category, so
    // the rows are settled from the last one up.
    std::map<QTreeWidgetItem*, bool> anyShown;
    std::vector<QTreeWidgetItem*> order;
    for (const auto& [name, item] : rows_)
        order.push_back(item);
    for (QTreeWidgetItem* item : order) {
        const CameraFeature& f = shown_.at(item->data(ColName, Qt::UserRole).toString());
        if (f.type == FeatureType::Category)
            continue;
        const bool show = shownAt(f, level)
            && (search.isEmpty() || f.name.contains(search, Qt::CaseInsensitive)
                || f.displayName.contains(search, Qt::CaseInsensitive));
        item->setHidden(!show);
        for (QTreeWidgetItem* up = item->parent(); show && up; up = up->parent())
            anyShown[up] = true;
    }
    for (QTreeWidgetItem* item : order) {
        const CameraFeature& f = shown_.at(item->data(ColName, Qt::UserRole).toString());
        if (f.type == FeatureType::Category)
            item->setHidden(!shownAt(f, level) || !anyShown[item]);
    }
}

const CameraFeature* CameraSettingsWindow::selected() const
{
    const QTreeWidgetItem* item = treFeatures_->currentItem();
    if (!item)
        return nullptr;
    const auto it = shown_.find(item->data(ColName, Qt::UserRole).toString());
    return it == shown_.end() ? nullptr : &it->second;
}

void CameraSettingsWindow::showSelected()
{
    filling_ = true;
    const CameraFeature* f = selected();
    const bool canEdit = f && editable(*f);
    sldValue_->setVisible(f && isNumber(*f));
    spnValue_->setVisible(f && isNumber(*f));
    cboEntry_->setVisible(f && f->type == FeatureType::Enumeration);
    chkValue_->setVisible(f && f->type == FeatureType::Boolean);
    txtValue_->setVisible(f && f->type == FeatureType::String);
    cmdExecute_->setVisible(f && f->type == FeatureType::Command);
    for (QWidget* w :
         std::initializer_list<QWidget*> {sldValue_, spnValue_, cboEntry_, chkValue_, txtValue_})
        w->setEnabled(canEdit);
    cmdExecute_->setEnabled(f && !f->drivenBySdk && f->access != FeatureAccess::NotAvailable
                            && f->access != FeatureAccess::ReadOnly);
    if (!f) {
        lblFeature_->setText(QString());
        filling_ = false;
        return;
    }
    QString text
        = QStringLiteral("<b>%1</b> (%2)").arg(f->name.toHtmlEscaped(), featureTypeName(f->type));
    if (f->drivenBySdk)
        text += QStringLiteral(": set by the capture device while the session is open");
    if (!f->description.isEmpty())
        text += QStringLiteral("<br>") + f->description.toHtmlEscaped();
    lblFeature_->setText(text);
    if (isNumber(*f)) {
        const bool whole = f->type == FeatureType::Integer;
        spnValue_->setDecimals(whole ? 0 : 6);
        spnValue_->setRange(f->min.value_or(-1e15), f->max.value_or(1e15));
        spnValue_->setSingleStep(f->increment.value_or(whole ? 1 : 0.1));
        spnValue_->setValue(f->value.toDouble());
        sldValue_->setRange(0, sliderSteps(*f));
        sldValue_->setValue(sliderPosition(*f, f->value.toDouble()));
    } else if (f->type == FeatureType::Enumeration) {
        cboEntry_->clear();
        cboEntry_->addItems(f->entries);
        cboEntry_->setCurrentIndex(int(f->entries.indexOf(f->value)));
    } else if (f->type == FeatureType::Boolean) {
        chkValue_->setChecked(f->value == QLatin1String("true") || f->value == QLatin1String("1"));
    } else if (f->type == FeatureType::String) {
        txtValue_->setText(f->value);
    }
    filling_ = false;
}

bool CameraSettingsWindow::confirmed(const CameraFeature& feature)
{
    if (!feature.needsConfirmation)
        return true;
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    QStringLiteral("%1 keeps its effect in the camera beyond this session, or "
                                   "resets it. Go on?")
                        .arg(feature.name),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("dlgConfirmFeature"));
    box.setDefaultButton(QMessageBox::No);
    return showModal(box) == QMessageBox::Yes;
}

void CameraSettingsWindow::report(const QString& text, bool refused)
{
    lblStatus_->setText(text);
    lblStatus_->setProperty("refused", refused);
}

void CameraSettingsWindow::writeSelected(const QString& value)
{
    const CameraFeature* f = selected();
    if (!f || !editable(*f))
        return;
    const CameraFeature feature = *f;
    if (!confirmed(feature)) {
        report(QStringLiteral("%1: not written").arg(feature.name), false);
        showSelected();
        return;
    }
    QString why;
    const bool written = features_->write(feature.name, value, why);
    // The camera's value, written or not: the editors never show what it refused.
    if (const std::optional<CameraFeature> now = features_->read(feature.name)) {
        shown_[feature.name] = *now;
        showRow(*rows_.at(feature.name), *now);
    }
    if (!written) {
        report(why, true);
    } else {
        report(QStringLiteral("%1 = %2").arg(feature.name, shown_[feature.name].value), false);
        std::vector<QString>& changed = changed_[channel_];
        if (std::find(changed.begin(), changed.end(), feature.name) == changed.end())
            changed.push_back(feature.name);
    }
    showSelected();
}

void CameraSettingsWindow::cmdExecute_Click()
{
    const CameraFeature* f = selected();
    if (!f || f->type != FeatureType::Command)
        return;
    const CameraFeature feature = *f;
    if (!confirmed(feature)) {
        report(QStringLiteral("%1: not run").arg(feature.name), false);
        return;
    }
    QString why;
    if (features_->execute(feature.name, why))
        report(QStringLiteral("%1 done").arg(feature.name), false);
    else
        report(why, true);
}

std::vector<featurekeys::Key> CameraSettingsWindow::changedKeys() const
{
    std::vector<featurekeys::Key> keys;
    const auto it = changed_.find(channel_);
    if (it == changed_.end())
        return keys;
    for (const QString& name : it->second) {
        const auto shown = shown_.find(name);
        if (shown != shown_.end() && shown->second.settableFromFile)
            keys.push_back({name, shown->second.value});
    }
    return keys;
}

void CameraSettingsWindow::cmdCopyKeys_Click()
{
    const std::vector<featurekeys::Key> keys = changedKeys();
    QGuiApplication::clipboard()->setText(featurekeys::lines(keys));
    report(keys.empty() ? QStringLiteral("no feature changed that a file can keep")
                        : QStringLiteral("%1 keys copied").arg(keys.size()),
           false);
}

void CameraSettingsWindow::cmdSaveAs_Click()
{
    const QString source = configFile_ ? configFile_() : QString();
    if (source.isEmpty()) {
        report(QStringLiteral("no configuration file is open"), true);
        return;
    }
    QFileDialog dialog(this, QStringLiteral("Save the settings as"),
                       QFileInfo(source).absolutePath(),
                       QStringLiteral("Configuration files (*.ini);;All files (*)"));
    dialog.setObjectName(QStringLiteral("dlgSaveSettings"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("ini"));
    if (showModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString target = dialog.selectedFiles().constFirst();
    const QFileInfo targetInfo(target);
    QString why;
    if (targetInfo.isSymLink())
        why = QStringLiteral("%1 is a symbolic link; name the file itself").arg(target);
    else if (targetInfo.exists()
             && targetInfo.canonicalFilePath() == QFileInfo(source).canonicalFilePath())
        why = QStringLiteral("the configuration file that is open is never written; name "
                             "another file");
    QByteArray text;
    if (why.isEmpty()) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            why = QStringLiteral("%1 cannot be read: %2").arg(source, in.errorString());
        else if (in.size() > kMaxConfigBytes)
            why = QStringLiteral("%1 is larger than a configuration file").arg(source);
        else
            text = in.readAll();
    }
    if (why.isEmpty())
        why = regularfile::replace(
            target,
            featurekeys::merged(text, QStringLiteral("Channel%1").arg(channel_), changedKeys()));
    if (!why.isEmpty()) {
        report(QStringLiteral("not saved: %1").arg(why), true);
        qCWarning(lcApp).noquote()
            << qellog::oneLine(QStringLiteral("camera settings not saved: %1").arg(why));
        return;
    }
    report(QStringLiteral("saved as %1").arg(target), false);
    qCInfo(lcApp).noquote() << qellog::oneLine(
        QStringLiteral("camera settings saved as %1").arg(target));
}

void CameraSettingsWindow::refreshReadOnly()
{
    if (!isVisible() || isMinimized() || !features_ || !features_->hasFeatures())
        return;
    const QRect viewport = treFeatures_->viewport()->rect();
    for (auto& [name, feature] : shown_) {
        if (feature.type == FeatureType::Category || feature.type == FeatureType::Command
            || feature.access != FeatureAccess::ReadOnly)
            continue;
        QTreeWidgetItem* item = rows_.at(name);
        if (item->isHidden() || !treFeatures_->visualItemRect(item).intersects(viewport))
            continue;
        ++refreshedReads_;
        if (const std::optional<CameraFeature> now = features_->read(name)) {
            feature = *now;
            showRow(*item, feature);
        }
    }
}
