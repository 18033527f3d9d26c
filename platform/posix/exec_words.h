#pragma once
// The words of a program's start as exec takes them: argv and envp.

#include <string>
#include <vector>

namespace platform::posix {

/// The strings, and beside them the null-terminated array of pointers into them that exec
/// takes. The pointers point into this object's own strings, so it stays where it was made.
struct ExecWords {
    explicit ExecWords(std::vector<std::string> words) : words(std::move(words))
    {
        for (auto& word : this->words) {
            pointers.push_back(word.data());
        }
        pointers.push_back(nullptr);
    }
    ExecWords(const ExecWords&) = delete;
    ExecWords& operator=(const ExecWords&) = delete;

    char* const* get() const { return pointers.data(); }

    std::vector<std::string> words;
    std::vector<char*> pointers;
};

} // namespace platform::posix
