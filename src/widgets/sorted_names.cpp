// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/sorted_names.h"

#include <unicode/ucol.h>

#include <QLocale>
#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>

#include "widgets/log.h"

namespace {

// Names enough to be worth a thread of their own.
constexpr std::size_t kNamesPerThread = 4096;
// More threads than this wait for each other on the memory allocator.
constexpr unsigned kMostThreads = 4;

// The collation of a QCollator for the user's locale with letter case ignored, its settings made
// the same way, but with keys written one after the other into a block of the caller's: QCollator
// gives each key two allocations of its own, and a comparison two indirections.
class Collation final {
  public:
    Collation() {
        const QLocale locale = QLocale::system();
        if (locale.language() == QLocale::C) {
            return;  // keys are the texts' UTF-8 bytes, as QCollator's are here
        }
        const QByteArray name = locale.bcp47Name().replace(u'-', u'_').toLatin1();
        UErrorCode status = U_ZERO_ERROR;
        collator_ = ucol_open(name.constData(), &status);
        if (U_FAILURE(status)) {
            qCWarning(lcWidgets) << "no collation for" << name << u_errorName(status);
            collator_ = nullptr;
            failed_ = true;  // every key empty: the names keep the order of their bytes
            return;
        }
        ucol_setAttribute(collator_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        // Secondary strength: accents count, letter case does not.
        ucol_setAttribute(collator_, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        ucol_setAttribute(collator_, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        if (U_FAILURE(status)) {
            qCWarning(lcWidgets) << "collation settings not taken:" << u_errorName(status);
        }
    }
    ~Collation() {
        if (collator_ != nullptr) {
            ucol_close(collator_);
        }
    }
    Q_DISABLE_COPY_MOVE(Collation)

    // Appends the key of text to keys, with a NUL after it; keys compare with strcmp.
    void appendKey(QStringView text, std::vector<char>& keys) const {
        if (collator_ == nullptr) {
            if (!failed_) {
                const QByteArray utf8 = text.toUtf8();
                keys.insert(keys.end(), utf8.constData(), utf8.constData() + utf8.size());
            }
            keys.push_back('\0');
            return;
        }
        const auto* units = reinterpret_cast<const UChar*>(text.utf16());
        const auto length = static_cast<int32_t>(text.size());
        std::array<uint8_t, 256> buffer{};
        const int32_t size = ucol_getSortKey(collator_, units, length, buffer.data(),
                                             static_cast<int32_t>(buffer.size()));
        if (size <= 0) {
            keys.push_back('\0');
            return;
        }
        const std::size_t start = keys.size();
        keys.resize(start + static_cast<std::size_t>(size));
        auto* out = reinterpret_cast<uint8_t*>(keys.data() + start);
        if (static_cast<std::size_t>(size) <= buffer.size()) {
            std::memcpy(out, buffer.data(), static_cast<std::size_t>(size));
        } else {
            ucol_getSortKey(collator_, units, length, out, size);
        }
        // The key's own last byte is its NUL.
    }

  private:
    UCollator* collator_ = nullptr;
    bool failed_ = false;
};

// A name with its collation key.
struct KeyedName {
    const char* key;
    std::size_t index;  // in the names given
};

// One run of the names, decoded and keyed, each into one block, and sorted among themselves.
struct SortedRun {
    QString texts;
    // A vector's block, unlike a short string's, stays where it is when the run is moved.
    std::vector<char> keys;
    std::vector<KeyedName> order;
};

// Names equal to the collation keep a fixed order by their bytes.
bool comesBefore(const KeyedName& a, const KeyedName& b, const std::vector<std::string>& names) {
    const int byKey = std::strcmp(a.key, b.key);
    return byKey != 0 ? byKey < 0 : names[a.index] < names[b.index];
}

// Sorts names from first to last (not included); views gets the decoded text of each, which the
// run holds.
SortedRun sortRun(const std::vector<std::string>& names, std::vector<QStringView>& views,
                  std::size_t first, std::size_t last) {
    SortedRun run;
    std::size_t bytes = 0;
    for (std::size_t i = first; i < last; ++i) {
        bytes += names[i].size();
    }
    // A UTF-8 byte never decodes to more than one UTF-16 unit; keys come out about as long.
    run.texts.reserve(static_cast<qsizetype>(bytes));
    run.keys.reserve(bytes * 2 + (last - first) * 8);
    std::vector<qsizetype> textEnds;
    textEnds.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        run.texts.append(
            QString::fromUtf8(names[i].data(), static_cast<qsizetype>(names[i].size())));
        textEnds.push_back(run.texts.size());
    }
    const Collation collation;
    std::vector<std::size_t> keyStarts;
    keyStarts.reserve(last - first);
    qsizetype textStart = 0;
    for (std::size_t i = first; i < last; ++i) {
        const QStringView text =
            QStringView(run.texts).sliced(textStart, textEnds[i - first] - textStart);
        textStart = textEnds[i - first];
        views[i] = text;
        keyStarts.push_back(run.keys.size());
        collation.appendKey(text, run.keys);
    }
    // The keys' block is whole now: nothing moves it any more, nor when the run is moved.
    run.order.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        run.order.push_back({run.keys.data() + keyStarts[i - first], i});
    }
    std::sort(run.order.begin(), run.order.end(),
              [&](const KeyedName& a, const KeyedName& b) { return comesBefore(a, b, names); });
    return run;
}

}  // namespace

std::size_t SortedNames::size() const {
    return byteEnds_.size();
}

bool SortedNames::empty() const {
    return byteEnds_.empty();
}

QStringView SortedNames::text(std::size_t i) const {
    const qsizetype start = i == 0 ? 0 : textEnds_[i - 1];
    if (textEnds_[i] == start) {
        // Empty, never null, as a decoded empty name is: a search for "" still finds it.
        return QStringView(u"");
    }
    return QStringView(texts_).sliced(start, textEnds_[i] - start);
}

std::string_view SortedNames::bytes(std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : byteEnds_[i - 1];
    return std::string_view(bytes_).substr(start, byteEnds_[i] - start);
}

std::size_t SortedNames::find(std::string_view wanted) const {
    for (std::size_t i = 0; i < size(); ++i) {
        if (bytes(i) == wanted) {
            return i;
        }
    }
    return size();
}

void SortedNames::reserve(std::size_t names, std::size_t bytes, qsizetype textUnits) {
    texts_.reserve(textUnits);
    textEnds_.reserve(names);
    bytes_.reserve(bytes);
    byteEnds_.reserve(names);
}

void SortedNames::append(QStringView text, std::string_view bytes) {
    texts_.append(text);
    textEnds_.push_back(texts_.size());
    bytes_.append(bytes);
    byteEnds_.push_back(bytes_.size());
}

SortedNames sortedByLocale(std::vector<std::string> names) {
    SortedNames sorted;
    if (names.size() < 2) {
        // Nothing to compare: no collator opened, which would load the locale's collation data
        // (an empty catalogue starts without it).
        for (const std::string& name : names) {
            sorted.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                          name);
        }
        return sorted;
    }
    // One key per name instead of a collation per comparison. The keys cost most of the sort: a
    // long list is cut into a few runs, each decoded, keyed and sorted on a thread of its own, and
    // the sorted runs are merged here.
    const std::size_t runs =
        std::clamp<std::size_t>(names.size() / kNamesPerThread, 1,
                                std::clamp(std::thread::hardware_concurrency(), 1U, kMostThreads));
    const std::size_t perRun = (names.size() + runs - 1) / runs;
    const auto runEnd = [&](std::size_t run) { return std::min(names.size(), (run + 1) * perRun); };
    std::vector<QStringView> views(names.size());  // each run fills its own part
    std::vector<std::future<SortedRun>> others(runs - 1);
    for (std::size_t run = 1; run < runs; ++run) {
        try {
            others[run - 1] = std::async(std::launch::async, sortRun, std::cref(names),
                                         std::ref(views), run * perRun, runEnd(run));
        } catch (const std::system_error&) {
            // No thread: this one sorts that run too.
        }
    }
    std::vector<SortedRun> sortedRuns;
    sortedRuns.reserve(runs);
    sortedRuns.push_back(sortRun(names, views, 0, runEnd(0)));
    for (std::size_t run = 1; run < runs; ++run) {
        std::future<SortedRun>& other = others[run - 1];
        sortedRuns.push_back(other.valid() ? other.get()
                                           : sortRun(names, views, run * perRun, runEnd(run)));
    }
    std::vector<KeyedName> order = std::move(sortedRuns.front().order);
    std::vector<KeyedName> merged;
    for (std::size_t run = 1; run < runs; ++run) {
        const std::vector<KeyedName>& next = sortedRuns[run].order;
        merged.resize(order.size() + next.size());
        std::merge(
            order.begin(), order.end(), next.begin(), next.end(), merged.begin(),
            [&](const KeyedName& a, const KeyedName& b) { return comesBefore(a, b, names); });
        order.swap(merged);
    }

    std::size_t bytes = 0;
    qsizetype textUnits = 0;
    for (const SortedRun& run : sortedRuns) {
        textUnits += run.texts.size();
    }
    for (const std::string& name : names) {
        bytes += name.size();
    }
    sorted.reserve(names.size(), bytes, textUnits);
    for (const KeyedName& name : order) {
        sorted.append(views[name.index], names[name.index]);
    }
    return sorted;
}
