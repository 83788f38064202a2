// Layout reading with the C library's formatted input; words have a fixed
// limit so that no buffer can be overrun whatever the file holds.
#include "app/layout.h"

#include <cctype>

namespace {

enum class WordResult { kOk, kMissing, kTooLong };

WordResult ReadWord(std::FILE* in, std::string* word) {
    char buffer[kMaxWordLength + 1];
    if (std::fscanf(in, "%99s", buffer) != 1) {
        return WordResult::kMissing;
    }
    *word = buffer;
    // "%99s" stops after 99 characters; a word that goes on is too long, and
    // its rest is consumed so that it is not taken for the next token.
    int c = std::fgetc(in);
    if (c == EOF || std::isspace(c)) {
        return WordResult::kOk;
    }
    while (c != EOF && !std::isspace(c)) {
        c = std::fgetc(in);
    }
    return WordResult::kTooLong;
}

std::string Prefix(const char* fileName, int kind) {
    return std::string("Error: ") + fileName + ": scenery kind " + std::to_string(kind) + ": ";
}

}  // namespace

Layout ReadLayout(std::FILE* in, const char* fileName) {
    Layout layout;
    std::string word;
    for (int i = 0; i < 2; ++i) {
        // The leading words are ignored, so a long one does no harm.
        if (ReadWord(in, &word) == WordResult::kMissing) {
            layout.error =
                std::string("Error: ") + fileName + ": the two leading words are missing";
            return layout;
        }
    }

    for (int kind = 1; kind <= kSceneryKinds; ++kind) {
        const std::string prefix = Prefix(fileName, kind);
        SceneryKind scenery;
        switch (ReadWord(in, &scenery.modelFile)) {
            case WordResult::kOk:
                break;
            case WordResult::kMissing:
                layout.error = prefix + "model file name missing";
                return layout;
            case WordResult::kTooLong:
                layout.error = prefix + "model file name longer than " +
                               std::to_string(kMaxWordLength) + " characters";
                return layout;
        }

        int count = 0;
        if (std::fscanf(in, "%d", &count) != 1) {
            layout.error = prefix + "instance count missing or unreadable";
            return layout;
        }
        if (count < 0) {
            layout.error = prefix + "negative instance count " + std::to_string(count);
            return layout;
        }

        layout.kinds.push_back(scenery);
        std::vector<GroundPosition>& positions = layout.kinds.back().positions;
        for (int i = 0; i < count; ++i) {
            GroundPosition p{};
            if (std::fscanf(in, "%f", &p.x) != 1) {
                layout.error = prefix + "instance " + std::to_string(i + 1) + " of " +
                               std::to_string(count) + ": x missing or unreadable";
                return layout;
            }
            if (std::fscanf(in, "%f", &p.z) != 1) {
                layout.error = prefix + "instance " + std::to_string(i + 1) + " of " +
                               std::to_string(count) + ": z missing or unreadable";
                return layout;
            }
            positions.push_back(p);
        }
    }
    return layout;
}
