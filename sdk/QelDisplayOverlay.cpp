/*
 * Looks up a view's overlay among its direct children only; one nested deeper is not found.
 */
#include "QelDisplayOverlay.h"

#include "QelDisplayEx.h"

QelDisplayOverlay* QelDisplayOverlay::of(QelDisplayEx& view)
{
    return view.findChild<QelDisplayOverlay*>(QString(), Qt::FindDirectChildrenOnly);
}
