#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "procinfo/ProcessRecord.h"
#include "procinfo/SparseCells.h"
#include "settings/SettingsRecord.h"

namespace kestrin {

// The program's inventory of running processes: one row per process, its
// record and the texts of the Details columns. New rows enter at the top;
// only a user's sort reorders them. User-interface thread only.
class ProcessTable : public QAbstractTableModel {
    Q_OBJECT
public:
    static_assert(kDetailsColumnCount <= SparseCells::kMaxColumns,
                  "CellsChanged and the cells take one bit per column");
    using IconProvider = std::function<QIcon(int iconIndex)>;

    explicit ProcessTable(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetIconProvider(IconProvider provider) { m_icons = std::move(provider); }
    void SetColumnRightAligned(int column, bool right) { m_rightAligned[column] = right; }
    QIcon RowIcon(int row) const;

    int Count() const { return static_cast<int>(m_rows.size()); }
    ProcessRecord* Record(int row) const { return m_rows[row]->record.get(); }
    const std::shared_ptr<ProcessRecord>& SharedRecord(int row) const {
        return m_rows[row]->record;
    }
    const QString& Cell(int row, int column) const { return m_rows[row]->cells.Get(column); }
    // Writes a cell without telling the views; RowsChanged does that once per batch.
    void SetCell(int row, int column, const QString& text) { m_rows[row]->cells.Set(column, text); }
    void RowsChanged(int first, int last);
    // Writes a cell without telling the views; true when its text changed.
    bool UpdateCell(int row, int column, const QString& text) {
        return m_rows[row]->cells.Set(column, text);
    }
    // Tells the views which cells of a row changed (bit n: column n), each on
    // its own, so that a tick repaints only those and not the whole list.
    void CellsChanged(int row, std::uint64_t columns);

    // -1 when absent.
    int FindRow(const ProcessRecord* record) const;
    // The topmost row of that PID, -1 when absent.
    int FindRowByPid(std::uint32_t pid) const;
    // How many rows were named `name` when they came in.
    int CountNamed(const QString& name) const { return m_nameCounts.value(name); }

    void InsertAtTop(std::shared_ptr<ProcessRecord> record);
    // One insertion for a whole batch: the batch's first record ends up on top.
    void InsertAtTop(std::vector<std::shared_ptr<ProcessRecord>> records);
    // Takes the row out; the caller decides how long the record lives.
    std::shared_ptr<ProcessRecord> RemoveRow(int row);

    // Stable sort; `less` compares two records.
    void Sort(const std::function<bool(const ProcessRecord&, const ProcessRecord&)>& less);
    // Puts the row now at order[i] at i, for every i, in one layout change; the
    // selection and other persistent indexes follow their rows. `order` must be a
    // permutation of the rows.
    void Reorder(const std::vector<int>& order);

    // Every list that samples a record hands the sample's stamp here. When the
    // process has started another program since its attributes were read, the
    // table's owner is asked once to read them again (programChanged).
    void NoteImageStamp(ProcessRecord& record,
                        const std::optional<platform::ProcessImageStamp>& seen);
    // The same for a record's application unit read again ("" outside any): a process
    // moved to another unit is read again as after a new program.
    void NoteAppUnit(ProcessRecord& record, const std::string& unitSeen);
    // Called by the owner once it has read them again; tells the other lists.
    void NotifyRefilled(const std::shared_ptr<ProcessRecord>& record);

signals:
    // Delivered later, from the event loop, never inside a list's own sampling.
    void programChanged(std::uint64_t serial);
    // The record's name, paths, command line, description, icon, user and type
    // were read again.
    void recordRefilled(std::shared_ptr<ProcessRecord> record);

private:
    void RequestRefill(ProcessRecord& record);

    struct Row {
        std::shared_ptr<ProcessRecord> record;
        SparseCells cells;
        QString countedName;  // the name counted in m_nameCounts
    };
    // Rows by pointer and their PIDs side by side: a storm of starts and ends
    // moves words, not rows, and a PID search scans one array.
    std::vector<std::unique_ptr<Row>> m_rows;
    std::vector<std::uint32_t> m_pids;
    std::vector<int> m_newRowOf;  // reused by Reorder
    QHash<QString, int> m_nameCounts;
    std::array<bool, kDetailsColumnCount> m_rightAligned{};
    IconProvider m_icons;
};

}  // namespace kestrin
