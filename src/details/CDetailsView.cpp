#include "details/CDetailsView.h"

namespace kestrin {

CDetailsView::CDetailsView(QWidget* parent) : CTabView(parent) {}

}  // namespace kestrin
