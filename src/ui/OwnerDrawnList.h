#pragma once

class QTreeView;

namespace kestrin {

// The common set-up of the program's self-drawn lists: flat rows of one
// height, single whole-row selection, no editing, pixel scrolling, no frame.
void SetUpOwnerDrawnList(QTreeView& list);

}  // namespace kestrin
