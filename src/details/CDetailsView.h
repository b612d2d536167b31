#pragma once

#include "mainwnd/CTabView.h"

namespace kestrin {

class CDetailsView : public CTabView {
    Q_OBJECT
public:
    explicit CDetailsView(QWidget* parent = nullptr);
};

}  // namespace kestrin
