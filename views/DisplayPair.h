#pragma once

class QAbstractButton;
class QelDisplayEx;
class QelImage;

// The two display views acting as a pair: the upper view is the master of the zoom and the lower
// view follows the value the upper view holds. Acts on the views only, never on the device.
class DisplayPair
{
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

private:
    QelDisplayEx& upper_;
    QelDisplayEx& lower_;
    QelImage& image_;
    QAbstractButton& plus_;
    QAbstractButton& minus_;
};
