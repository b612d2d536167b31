/*
 * Configures a QTreeView as a flat, read-only list with single whole-row selection. There are no
 * expand decorations, rows have uniform height for faster layout, horizontal scrolling is per
 * pixel, and the view has no frame.
 */
#include "ui/OwnerDrawnList.h"

#include <QTreeView>

namespace kestrin {

void SetUpOwnerDrawnList(QTreeView& list) {
    list.setRootIsDecorated(false);
    list.setItemsExpandable(false);
    list.setUniformRowHeights(true);
    list.setAllColumnsShowFocus(true);
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.setFrameShape(QFrame::NoFrame);
}

}  // namespace kestrin
