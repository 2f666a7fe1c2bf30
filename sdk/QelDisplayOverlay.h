#pragma once

#include <optional>

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

class QelDisplayEx;

/// What the operator's tools draw over a display view and read from it: a status box, a
/// crosshair, the A-scope's row, the page position and the pixel under the pointer. None of it is
/// traced, so a view that the tools never reach looks, behaves and traces as without them.
///
/// A view that offers these keeps its overlay as a direct child object; of() finds it. A view
/// without one (of() gives nullptr) is served by a QelNoDisplayOverlay, which does nothing.
class QelDisplayOverlay : public QObject
{
    Q_OBJECT
public:
    /// The overlay of `view`, nullptr for a view without one.
    static QelDisplayOverlay* of(QelDisplayEx& view);

    /// The grab number since the session opened and the count of failed grabs, for the status
    /// box in a corner of the view. The box appears once this was called (and while it is shown).
    virtual void setGrabCounters(qint64 grabs, qint64 failed) = 0;
    /// How far apart the two pages of the shown grab were taken ("Δt 0.4 ms"), a line in the
    /// status box under the counters until the next call; empty for none. A call that gives the
    /// same text again leaves the box as it is.
    virtual void setSkew(const QString& text) = 0;
    /// Shows or hides the status box; shown at start.
    virtual void setStatusBoxShown(bool on) = 0;
    /// A line in the status box for three seconds; an empty text takes the line away.
    virtual void showNotice(const QString& text) = 0;
    /// A line in the status box that stays until the next call; empty for none.
    virtual void setRecordingStatus(const QString& text) = 0;
    /// Why the latest operation failed, a line in the status box that stays until the next call
    /// (empty for none). A line wider than the view wraps within it.
    virtual void setProblem(const QString& text) = 0;
    /// A short line in the status box that says what to do next, until the next call; empty for
    /// none.
    virtual void setHint(const QString& text) = 0;
    /// Draws a crosshair through the page's pixel, or none.
    virtual void setCrosshairAt(std::optional<QPoint> pixel) = 0;
    /// The page row that the A-scope shows; -1 (or a row the page does not have) for the middle.
    virtual void setAScopeRow(int row) = 0;
    /// Scrolls so that the page position (in image pixels) stands at the viewport's top-left
    /// corner, as far as the scroll range goes. Raises no panned().
    virtual void scrollToPagePosition(QPointF position) = 0;
    /// The page position (in image pixels) at the viewport's top-left corner.
    virtual QPointF pagePosition() const = 0;
    /// The part of the kept page that the view shows, in image pixels; empty before an image.
    virtual QRect shownPageRect() const = 0;
    /// The page pixel under the pointer, as pointerOverPage() last gave it.
    virtual std::optional<QPoint> pixelUnderPointer() const = 0;

Q_SIGNALS:
    /// The user moved the page in the view (drag, wheel, scroll bar, keys); not raised by a zoom,
    /// a resize or scrollToPagePosition.
    void panned(QPointF pagePosition);
    /// The page pixel under the pointer changed; none once the pointer is off the page.
    void pointerOverPage(std::optional<QPoint> pixel);
    /// A Shift+click picked a page row for the A-scope; -1 for a click off the page.
    void rowPicked(int row);

protected:
    explicit QelDisplayOverlay(QObject* parent) : QObject(parent) { }
};

/// The overlay of a view without one: every call does nothing, every query gives the empty
/// answer, and no signal is raised. Its parent must not be a view, or of() would take it for the
/// view's own.
class QelNoDisplayOverlay final : public QelDisplayOverlay
{
public:
    explicit QelNoDisplayOverlay(QObject* parent) : QelDisplayOverlay(parent) { }

    void setGrabCounters(qint64, qint64) override { }
    void setSkew(const QString&) override { }
    void setStatusBoxShown(bool) override { }
    void showNotice(const QString&) override { }
    void setRecordingStatus(const QString&) override { }
    void setProblem(const QString&) override { }
    void setHint(const QString&) override { }
    void setCrosshairAt(std::optional<QPoint>) override { }
    void setAScopeRow(int) override { }
    void scrollToPagePosition(QPointF) override { }
    QPointF pagePosition() const override { return {}; }
    QRect shownPageRect() const override { return {}; }
    std::optional<QPoint> pixelUnderPointer() const override { return std::nullopt; }
};
