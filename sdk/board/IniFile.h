#pragma once

#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

/// A configuration file in INI form, parsed with libinih.
///
/// Form: "[Section]" headings and "Key = Value" lines (":" also separates); comments start with
/// ';' or '#' at the start of a line, or with ';' after a blank inside a line. Section and key
/// names compare without regard to case. Values are kept verbatim after trimming blanks: no
/// quoting, no escapes, no lists unless a read asks for one. Lines may be indented; a value must
/// stay on one line (there are no continuation lines), a line holds at most maxLineLength() bytes,
/// a key may be given once per section, and the text must be UTF-8 without control characters.
///
/// Every failure is one line of text: "<file>:<line>: <Section>.<Key>: <what is wrong>", the line
/// left out where there is none (a missing file, a missing required key).
class IniFile
{
public:
    struct Entry
    {
        QString section; ///< as written, blanks trimmed; empty before the first heading
        QString key; ///< as written
        QString value;
        int line = 0; ///< 1-based
    };

    /// Largest file read; a configuration file is a few hundred bytes.
    static constexpr qint64 kMaxFileBytes = 1 << 20;

    /// Longest line the parser accepts, in bytes, without the line break.
    static int maxLineLength();

    /// Reads and parses the file at path. On failure returns false and error() tells why; the
    /// entries are then empty.
    bool load(const QString& path);
    /// Parses text as the content of a file called fileName.
    bool parse(const QByteArray& text, const QString& fileName);

    const QString& fileName() const { return fileName_; }
    const QString& error() const { return error_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(const QString& section, const QString& key) const;

    /// Typed reads. Each marks section.key as known, whether or not it is present. A missing key
    /// yields fallback; without a fallback the key is required. A read that finds error already
    /// set does nothing more and returns false, so that a sequence of reads keeps the first
    /// failure. On failure value is left as it was and error receives the one-line message.
    bool readInt(const QString& section, const QString& key, int min, int max,
                 std::optional<int> fallback, int& value, QString& error) const;
    bool readDouble(const QString& section, const QString& key, double min, double max,
                    std::optional<double> fallback, double& value, QString& error) const;
    /// One of names (matched without regard to case); value receives its index.
    bool readChoice(const QString& section, const QString& key, const QStringList& names,
                    std::optional<int> fallback, int& value, QString& error) const;
    bool readString(const QString& section, const QString& key, std::optional<QString> fallback,
                    QString& value, QString& error) const;
    /// A comma-separated list of names out of allowed (matched without regard to case), given
    /// back in allowed's spelling; an empty value is an empty list.
    bool readNameList(const QString& section, const QString& key, const QStringList& allowed,
                      QStringList& value, QString& error) const;

    /// The first entry, in file order, that no read has marked as known. Returns false and sets
    /// error when there is one (unless error is already set).
    bool checkNoUnknownKeys(QString& error) const;

    /// The one-line message for section.key: with the key's line when the key is present.
    QString message(const QString& section, const QString& key, const QString& what) const;

private:
    template<class T>
    std::optional<bool> lookup(const QString& section, const QString& key,
                               const std::optional<T>& fallback, T& value, QString& error,
                               const Entry*& entry) const;
    // readInt and readDouble: kind names the number in the message for text that is none.
    template<class T>
    bool readNumber(const QString& section, const QString& key, T min, T max,
                    std::optional<T> fallback, T& value, QString& error, const char* kind) const;
    void fail(int line, const QString& what);
    void markKnown(const QString& section, const QString& key) const;
    bool isKnown(const Entry& e) const;
    static QString displayName(const QString& section, const QString& key);

    QString fileName_;
    QString error_;
    std::vector<Entry> entries_;
    // Lowercased "section\nkey" of every key a read asked for.
    mutable std::set<QString> known_;
};
