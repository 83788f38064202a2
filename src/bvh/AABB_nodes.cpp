// Where the tree's nodes live, and how they go. A tree built by the
// builder keeps its nodes in large blocks owned by its top (so that millions
// of nodes are not millions of allocations); a node made alone lives on the
// heap. Each node says which, so that deleting any node does the right thing.
#include "bvh/AABB.h"

#include "bvh/AABB_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "math/hugePages.h"

// Every node is preceded by a header saying where it lives: on the heap
// (freed by operator delete) or in a layout's blocks (freed with them).
namespace {
enum class Home : std::uint64_t { Heap, Block };
constexpr std::size_t kHeader = 16;  // keeps the node 16-byte aligned
constexpr std::size_t kNodeBlockBytes = std::size_t{4} << 20;

void MarkHome(char* slot, Home home) {
    std::memcpy(slot, &home, sizeof home);
}
}  // namespace

void* AABB::operator new(std::size_t size) {
    char* slot = static_cast<char*>(::operator new(kHeader + size));
    MarkHome(slot, Home::Heap);
    return slot + kHeader;
}

void* AABB::operator new(std::size_t size, NodeBlocks& blocks) {
    return blocks.Take(size);
}

void AABB::operator delete(void* node) {
    if (node == nullptr)
        return;
    char* slot = static_cast<char*>(node) - kHeader;
    Home home;
    std::memcpy(&home, slot, sizeof home);
    if (home == Home::Heap)
        ::operator delete(slot);
}

void AABB::operator delete(void* node, NodeBlocks&) {
    // Only reached when a node's constructor throws; its slot stays unused
    // in the block.
    (void)node;
}

void* AABB::NodeBlocks::Take(std::size_t size) {
    const std::size_t bytes = kHeader + ((size + kHeader - 1) / kHeader) * kHeader;
    if (static_cast<std::size_t>(end - next) < bytes) {
        const std::size_t blockBytes = std::max(bytes, kNodeBlockBytes);
        blocks.push_back(pages::NewLargeArray<char>(blockBytes));
        next = blocks.back().get();
        end = next + blockBytes;
    }
    char* slot = next;
    next += bytes;
    MarkHome(slot, Home::Block);
    return slot + kHeader;
}

void AABB::NodeBlocks::Adopt(NodeBlocks&& other) {
    for (std::unique_ptr<char[]>& block : other.blocks)
        blocks.push_back(std::move(block));
    other.blocks.clear();
    other.next = other.end = nullptr;
}

AABB::~AABB() {
    // Subtrees are taken apart with an explicit stack, so that a deep tree
    // cannot exhaust the call stack.
    std::vector<std::unique_ptr<AABB>> doomed;
    if (left)
        doomed.push_back(std::move(left));
    if (right)
        doomed.push_back(std::move(right));
    while (!doomed.empty()) {
        std::unique_ptr<AABB> node = std::move(doomed.back());
        doomed.pop_back();
        if (node->left)
            doomed.push_back(std::move(node->left));
        if (node->right)
            doomed.push_back(std::move(node->right));
    }
}
