#pragma once

#include "ui/CTabView.h"

namespace kestrin {

class CServicesView : public CTabView {
    Q_OBJECT
public:
    explicit CServicesView(QWidget* parent = nullptr);
};

}  // namespace kestrin
