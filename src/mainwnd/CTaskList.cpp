#include "mainwnd/CTaskList.h"

namespace kestrin {

CTaskList::CTaskList(QWidget* parent) : QListWidget(parent) {
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIconSize(QSize(16, 16));
}

}  // namespace kestrin
