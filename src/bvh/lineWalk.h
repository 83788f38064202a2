// The one walk of a line through a tree: depth first, left before right, the
// first leaf that reports a triangle ending it. A leaf is handed to the leaf
// test without a box test of its own; an inner node is entered when the node
// test passes it. VectorIntercept and FindGround differ only in their two
// tests.
#pragma once

#include <cstdint>

#include "bvh/AABB.h"
#include "bvh/smallStack.h"

namespace snowsled {

// The nodes below a node lie after it in walk order, its left child first:
// once a node is passed, the nodes that follow its left child and the first
// nodes of its right subtree, where the walk goes next, are asked for from
// memory. A hint only: no node is read through it, and an address past the
// tree's nodes is never dereferenced.
constexpr int kNodesAhead = 2;

inline void AskForNodes(const AABB* first, int count) {
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(first);
    for (std::uintptr_t at = from; at < from + count * sizeof(AABB); at += 64) {
        __builtin_prefetch(reinterpret_cast<const void*>(at));
    }
}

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
            AABB* right = node->GetRightChild();
            AskForNodes(node + 2, kNodesAhead);
            AskForNodes(right, kNodesAhead);
            pending.Push(right);
        }
    }
    return false;
}

}  // namespace snowsled
