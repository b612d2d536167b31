#include "services/CServicesView.h"

namespace kestrin {

CServicesView::CServicesView(QWidget* parent) : CTabView(parent) {}

}  // namespace kestrin
