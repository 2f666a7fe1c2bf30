#pragma once

#include <optional>

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

class QAbstractButton;
class QelDisplayEx;
class QelDisplayOverlay;
class QelImage;

// The two display views acting as a pair: the upper view is the master of the zoom and the lower
// view follows the value the upper view holds. Acts on the views only, never on the device.
//
// The operator's tools act on both views through their overlays (untraced): the status boxes, the
// linked pan (on at start), the crosshair (off at start) and the A-scope row picked by a
// Shift+click on either view. A view without an overlay is served by one that does nothing.
class DisplayPair : public QObject
{
    Q_OBJECT
public:
    DisplayPair(QelDisplayEx& upper, QelDisplayEx& lower, QelImage& image, QAbstractButton& plus,
                QAbstractButton& minus);

    void showAScope(bool on);
    void zoomOneToOne();
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    // Sizes and places the views for the window's outer size in twips.
    void layout(float windowWidth, float windowHeight);

    // The grab number since the session opened and the failed grabs, for both status boxes.
    void setGrabCounters(qint64 grabs, qint64 failed);
    // How far apart the shown grab's pages were taken, a line in both status boxes until the next
    // call; empty for none.
    void setSkew(const QString& text);
    void setStatusBoxes(bool on);
    bool statusBoxes() const { return statusBoxes_; }
    // A line in both status boxes for three seconds.
    void showNotice(const QString& text);
    // A line in both status boxes until the next call; empty for none.
    void setRecordingStatus(const QString& text);
    // Why the latest operation failed, in both status boxes until the next call; empty for none.
    void setProblem(const QString& text);
    // What to do next, in both status boxes until the next call; empty for none.
    void setHint(const QString& text);
    // Panning one view pans the other to the same page position.
    void setLinkedPan(bool on);
    bool linkedPan() const { return linkedPan_; }
    // A crosshair on both views at the page pixel under the pointer.
    void setCrosshair(bool on);
    bool crosshair() const { return crosshair_; }
    // The page row the A-scope shows on both views; -1 for the middle row.
    int aScopeRow() const { return aScopeRow_; }
    void setAScopeRow(int row);
    // The part of page 0 (the upper view) or page 1 (the lower view) that its view shows, in
    // image pixels; empty before an image or for another page.
    QRect shownPageRect(int page) const;

Q_SIGNALS:
    // What either view shows of its page may have moved: after a pan (the linked view followed
    // already), a zoom or a resize of a view. Raised once per view for a resize.
    void shownPartsMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void panned(QelDisplayOverlay& from, QPointF position);
    void pointerOverPage(std::optional<QPoint> pixel);

    QelDisplayEx& upper_;
    QelDisplayEx& lower_;
    QelDisplayOverlay& upperTools_;
    QelDisplayOverlay& lowerTools_;
    QelImage& image_;
    QAbstractButton& plus_;
    QAbstractButton& minus_;

    bool statusBoxes_ = true;
    bool linkedPan_ = true;
    bool crosshair_ = false;
    int aScopeRow_ = -1;
};
