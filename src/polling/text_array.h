#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstddef>

namespace kv {

// The texts for one control array of the window, indexed as the window's
// controls are: TextArray<3, 6> holds txt_I_Result(3) ... txt_I_Result(6).
template <int First, int Last> class TextArray {
  public:
    static_assert(First <= Last);
    static constexpr int first = First;
    static constexpr int last = Last;

    QString& operator()(int index) { return texts_[slot(index)]; }
    const QString& operator()(int index) const { return texts_[slot(index)]; }

    friend bool operator==(const TextArray&, const TextArray&) = default;

  private:
    static std::size_t slot(int index) {
        Q_ASSERT(index >= First && index <= Last);
        return static_cast<std::size_t>(index - First);
    }
    std::array<QString, Last - First + 1> texts_;
};

} // namespace kv
