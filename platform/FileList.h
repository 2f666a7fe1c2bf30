#pragma once

#include <QListWidget>

// Shows the bare names of the files in its path that match its pattern ("*.ini", "*.*"; several
// patterns separated by ";"; letter case ignored), sorted, with single selection. Changing the path
// or the pattern clears the selection.
class FileList : public QListWidget
{
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    QString Path() const;
    // Accepts a native or a drive-letter path; throws FileSystemError for a folder that cannot be
    // listed, keeping the previous path.
    void setPath(const QString& path);
    QString Pattern() const;
    // Reads the folder again; when it can no longer be listed the list shows no files.
    void setPattern(const QString& pattern);

    // The selected entry, -1 while none is selected (a current row without selection counts as
    // none).
    int ListIndex() const;
    // The selected file's bare name, empty when none is selected.
    QString FileName() const;
    // Selects an entry from code (-1 clears); raises Click for an entry.
    void setListIndex(int index);

Q_SIGNALS:
    // An entry became selected, by the user or by code; also the user's click on the entry already
    // selected.
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fill();

    QString path_;
    QString pattern_;
    bool selectingFromCode_ = false;
    bool pressSelected_ = false;
};
