// The one walk of a line through a tree: depth first, left before right, the
// first leaf that reports a triangle ending it. A leaf is handed to the leaf
// test without a box test of its own; an inner node is entered when the node
// test passes it. VectorIntercept and FindGround differ only in their two
// tests.
#pragma once

#include "bvh/AABB.h"
#include "bvh/smallStack.h"

namespace snowsled {

template <typename NodeTest, typename LeafTest>
bool WalkLine(AABB* top, NodeTest&& passes, LeafTest&& meets) {
    SmallStack<AABB*> pending;
    pending.Push(top);
    while (!pending.Empty()) {
        // Down the left children, keeping each right child for later.
        for (AABB* node = pending.Pop(); node != nullptr; node = node->GetLeftChild()) {
            if (node->IsLeaf()) {
                if (meets(node)) {
                    return true;
                }
                break;
            }
            if (!passes(node)) {
                break;
            }
            pending.Push(node->GetRightChild());
        }
    }
    return false;
}

}  // namespace snowsled
