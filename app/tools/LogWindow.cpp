/*
 * Shows the lines of the log history in a list and copies or clears them. A new line's signal and
 * the showing of the window both lead to takeNewLines(), which asks the history for what came
 * after seen_, appends it and moves seen_ on. Signals that arrive while the window is hidden can
 * therefore be ignored without listing a line twice later.
 */
#include "LogWindow.h"

#include <algorithm>

#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

LogWindow::LogWindow(QWidget* owner) : ToolWindow(owner)
{
    setObjectName(QStringLiteral("LogWindow"));
    setWindowTitle(QStringLiteral("QELSample - Log"));
    // The controls come first: connectHandlers() connects to the buttons made here.
    createControls();
    connectHandlers();
}

void LogWindow::createControls()
{
    auto* top = new QVBoxLayout(this);
    lstLines_ = new QListWidget(this);
    lstLines_->setObjectName(QStringLiteral("lstLines"));
    lstLines_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstLines_->setUniformItemSizes(true);
    lstLines_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    top->addWidget(lstLines_, 1);

    auto* buttons = new QHBoxLayout;
    cmdCopy_ = new QPushButton(QStringLiteral("Copy"), this);
    cmdCopy_->setObjectName(QStringLiteral("cmdCopy"));
    cmdClear_ = new QPushButton(QStringLiteral("Clear"), this);
    cmdClear_->setObjectName(QStringLiteral("cmdClear"));
    buttons->addStretch(1);
    buttons->addWidget(cmdCopy_);
    buttons->addWidget(cmdClear_);
    top->addLayout(buttons);
    resize(640, 320);
}

void LogWindow::connectHandlers()
{
    // Lines that arrive while the window is hidden are taken from the history when it shows.
    connect(&notifier_, &qellog::LogNotifier::added, this, [this] {
        if (isVisible())
            takeNewLines();
    });
    connect(cmdClear_, &QPushButton::clicked, this, &LogWindow::cmdClear_Click);
    connect(cmdCopy_, &QPushButton::clicked, this, &LogWindow::cmdCopy_Click);
}

QString LogWindow::lineText(const qellog::LoggedLine& line)
{
    return QDateTime::fromMSecsSinceEpoch(line.time).toString(QStringLiteral("hh:mm:ss.zzz"))
        + QLatin1String("  ") + line.text;
}

void LogWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    takeNewLines();
}

void LogWindow::takeNewLines()
{
    const std::vector<qellog::LoggedLine> lines = qellog::history::after(seen_);
    if (lines.empty())
        return;
    const QScrollBar* bar = lstLines_->verticalScrollBar();
    // Read before the new lines go in, as they raise the maximum and a list at its end would no
    // longer look so. A reader who has scrolled up is not pulled down.
    const bool atBottom = bar->value() == bar->maximum();
    for (const qellog::LoggedLine& line : lines)
        lstLines_->addItem(lineText(line));
    seen_ = lines.back().serial;
    // The list holds no more than the history does: the oldest lines go.
    const int excess = lstLines_->count() - qellog::history::kCapacity;
    // Lines are appended at the bottom, so the oldest are at the top: with 3 too many, rows 0 to 2
    // go. Removing them through the model deletes their items as well.
    if (excess > 0)
        lstLines_->model()->removeRows(0, excess);
    if (atBottom)
        lstLines_->scrollToBottom();
}

void LogWindow::cmdClear_Click()
{
    qellog::history::clear();
    // seen_ stays as it is, so the next takeNewLines() still asks only for lines after the last
    // one listed.
    lstLines_->clear();
}

void LogWindow::cmdCopy_Click()
{
    QList<int> rows;
    for (const QModelIndex& index : lstLines_->selectionModel()->selectedIndexes())
        rows << index.row();
    if (rows.isEmpty()) {
        for (int i = 0; i < lstLines_->count(); ++i)
            rows << i;
    }
    // The selection comes in no promised order; sorted, rows 7 and 2 are copied as 2, then 7, the
    // order of the list.
    std::sort(rows.begin(), rows.end());
    QString text;
    for (const int row : rows)
        text += lstLines_->item(row)->text() + QLatin1Char('\n');
    QGuiApplication::clipboard()->setText(text);
}
