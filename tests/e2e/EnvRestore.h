#pragma once
// Environment variables set for one test and given back to the caller when it ends.
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nv::test {

// The caller's environment comes back when the test ends.
class EnvRestore {
  public:
    explicit EnvRestore(std::initializer_list<const char*> keys) {
        for (const char* k : keys) {
            const char* v = std::getenv(k);
            saved_.emplace_back(k, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~EnvRestore() {
        for (const auto& [k, v] : saved_) {
            if (v)
                setenv(k.c_str(), v->c_str(), 1);
            else
                unsetenv(k.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace nv::test
