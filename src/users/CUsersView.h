#pragma once

#include "ui/CTabView.h"

namespace kestrin {

class CUsersView : public CTabView {
    Q_OBJECT
public:
    explicit CUsersView(QWidget* parent = nullptr);
};

}  // namespace kestrin
