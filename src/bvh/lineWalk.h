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

// Hints to memory, from addresses worked out as integers: nothing is read
// through them, so they may name memory past the tree's nodes.
inline std::uintptr_t AddressOf(const AABB* node, int ahead = 0) {
    return reinterpret_cast<std::uintptr_t>(node) + ahead * sizeof(AABB);
}

// Asks for the fields of the node `ahead` places after `node` that a walk
// reads, from its box's centre to its triangle count: one cache line or two.
inline void AskForNode(const AABB* node, int ahead = 0) {
    const std::uintptr_t at = AddressOf(node, ahead);
    __builtin_prefetch(reinterpret_cast<const void*>(at + 3 * sizeof(Vertex)));  // past the axes
    __builtin_prefetch(reinterpret_cast<const void*>(at + sizeof(AABB) - 1));
}

// A right subtree of at most this many nodes is asked for whole, one cache
// line after another, as soon as its parent is passed: a walk that turns
// right there then waits for its lowest levels about once instead of once
// a level. 16 nodes are 24 cache lines; 32 or 64 took no less time on
// heightfields of 1M and 4M triangles.
constexpr std::uintptr_t kSubtreeAskedWhole = 16 * sizeof(AABB);

// Asks for the nodes from `first` up to `end`, when they are that few.
inline void AskForSubtree(const AABB* first, const AABB* end) {
    const std::uintptr_t from = AddressOf(first), to = AddressOf(end);
    if (to - from <= kSubtreeAskedWhole) {
        for (std::uintptr_t at = from; at < to; at += 64) {
            __builtin_prefetch(reinterpret_cast<const void*>(at));
        }
    }
}

template <typename NodeTest, typename LeafTest>
bool WalkLine(AABB* top, NodeTest&& passes, LeafTest&& meets) {
    // A node still to walk, and where its subtree ends in the node array:
    // null where that is not known (at the top and along its right edge).
    struct Pending {
        AABB* node;
        AABB* end;
    };
    SmallStack<Pending> pending;
    pending.Push({top, nullptr});
    while (!pending.Empty()) {
        // Down the left children, keeping each right child for later.
        Pending next = pending.Pop();
        AABB* end = next.end;
        for (AABB* node = next.node; node != nullptr; node = node->GetLeftChild()) {
            if (node->IsLeaf()) {
                if (meets(node)) {
                    return true;
                }
                break;
            }
            // Its right child is asked for while the node is tested.
            AskForNode(node->GetRightChild());
            if (!passes(node)) {
                break;
            }
            // The children's subtrees lie in the node array from the left
            // child on, the left one ending where the right one starts.
            AABB* left = node->GetLeftChild();
            AABB* right = node->GetRightChild();
            if (end != nullptr && AddressOf(end) - AddressOf(left) > kSubtreeAskedWhole) {
                AskForSubtree(right, end);
            }
            AskForNode(right, 1);
            // The node after the left child is the left child's own left
            // child, or the right child when the left one is a leaf: the
            // right child it holds is asked for before the walk gets there.
            AskForNode((left + 1)->GetRightChild());
            pending.Push({right, end});
            end = right;
        }
    }
    return false;
}

}  // namespace snowsled
