#include "users/CUsersView.h"

namespace kestrin {

CUsersView::CUsersView(QWidget* parent) : CTabView(parent) {}

}  // namespace kestrin
