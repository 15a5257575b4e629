// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>
#include <vector>

// Names in the order a list shows them: the decoded texts, and the bytes that each was given as.
// Texts and bytes are each kept in one block, so that a list of thousands costs a few allocations
// instead of two per name, to make and to free, and is read front to back.
class SortedNames final {
  public:
    std::size_t size() const;
    bool empty() const;
    // The text and the bytes of the name at i, valid while this list is left unchanged.
    QStringView text(std::size_t i) const;
    std::string_view bytes(std::size_t i) const;

    // The first name given as these bytes, or size() when none is.
    std::size_t find(std::string_view bytes) const;

    void reserve(std::size_t names, std::size_t bytes, qsizetype textUnits);
    void append(QStringView text, std::string_view bytes);

  private:
    QString texts_;
    std::vector<qsizetype> textEnds_;
    std::string bytes_;
    std::vector<std::size_t> byteEnds_;
};

// Sorts names (file-system bytes, each decoded as UTF-8, any other byte shown as a replacement
// character) by the user's locale without regard to letter case, as QCollator does; names equal
// to the collation keep a fixed order by their bytes. Needs no window: any thread may run it.
SortedNames sortedByLocale(std::vector<std::string> names);
