/*
 * Writes result records as a CSV results table and reads such tables back. Writing puts the header
 * from columnNames first, then one CR LF-ended line per record with its fields in the same enum
 * order, quoting text only where needed. Reading drops a leading byte order mark, and CsvReader
 * splits the first line into fields and maps each known name to its field index in m_columnField.
 * It then splits each later line and converts it through readRecord, readLeaf and readProvenance.
 * The header must be read first, because every record is checked against its field count and
 * column map. Any bad record fails the whole file, with the line that record starts on.
 */
#include "records/CsvFile.h"

#include "imaging/ImageHeader.h"
#include "records/DataFile.h"
#include "records/FileText.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringDecoder>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace verimetra {

namespace {

// --- Columns -------------------------------------------------------------------

enum class Column
{
    Number,
    Name,
    ImageFile,
    Leaf,
    Area,
    Unit,
    HolesArea,
    FilledArea,
    HolesPercent,
    Perimeter,
    Length,
    Width,
    Circularity,
    Solidity,
    AspectRatio,
    CentroidX,
    CentroidY,
    TouchesEdge,
    Specks,
    SpecksArea,
    EdgeLeaves,
    EdgeArea,
    MeanRed,
    MeanGreen,
    MeanBlue,
    PixelsPerUnit,
    KnownLength,
    Threshold,
    ColourRule,
    RegionLeft,
    RegionTop,
    RegionRight,
    RegionBottom,
    MeasuredWidth,
    MeasuredHeight,
    ReferenceArea,
    ReferenceSide,
    ReferencePixels,
    ReferenceCorners,
    MeasuredAt,
    ProgramVersion,
    Error,
};
// Counts the columns because Error is the last enumerator. A new column goes before it, with its
// name at the same position in columnNames and a matching write in writeRecord.
constexpr int ColumnCount = static_cast<int>(Column::Error) + 1;

// In the order of the enum, which is the order of the written columns.
// clang-format off
constexpr std::array<std::string_view, ColumnCount> columnNames{
    "number",          "name",          "image",          "leaf",            "area",
    "unit",            "holes_area",    "filled_area",    "holes_percent",   "perimeter",
    "length",          "width",         "circularity",    "solidity",        "aspect_ratio",
    "centroid_x",      "centroid_y",    "touches_edge",   "specks",          "specks_area",
    "edge_leaves",     "edge_area",     "mean_red",       "mean_green",      "mean_blue",
    "pixels_per_unit", "known_length",  "threshold",      "colour_rule",     "region_left",
    "region_top",      "region_right",  "region_bottom",  "measured_width",  "measured_height",
    "reference_area",  "reference_side", "reference_pixels", "reference_corners",
    "measured_at",     "program_version", "error"};
// clang-format on

// What older files called a column: Export CSV named the image column image_file
// before the batch command shared the columns.
constexpr std::pair<std::string_view, Column> formerColumnNames[] = {
    {"image_file", Column::ImageFile}};

std::string_view nameOf(Column column)
{
    // Indexes columnNames by the enumerator's value, which is why the enum and the name list must
    // stay in the same order.
    return columnNames[static_cast<size_t>(column)];
}

QString displayName(Column column)
{
    const std::string_view name = nameOf(column);
    // The names are ASCII, so Latin-1 decoding gives them unchanged.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Leaf numbers, speck counts, thresholds and pixel columns and rows: no picture
// read has more leaves, specks or pixels on a side than it has pixels.
constexpr double LargestWholeNumber = static_cast<double>(MaxImagePixels);

// A header line of more columns than this is no results table's. It bounds the
// fields held for one record.
constexpr qsizetype MaxColumns = 10'000;

class CsvFileText
{
    Q_DECLARE_TR_FUNCTIONS(CsvFile)

public:
    static QString empty() { return tr("the file is empty"); }
    static QString noClosingQuote() { return tr("a quoted field has no closing quote"); }
    static QString textAfterQuote()
    {
        return tr("there is text after the closing quote of a field");
    }
    static QString tooManyColumns()
    {
        return tr("the first line has more than %1 columns").arg(MaxColumns);
    }
    static QString missingColumn(Column column)
    {
        return tr("the first line names no column \"%1\"").arg(displayName(column));
    }
    static QString columnTwice(Column column)
    {
        return tr("the first line names the column \"%1\" twice").arg(displayName(column));
    }
    static QString notUtf8() { return tr("the text is not UTF-8"); }
    static QString emptyLine() { return tr("the line is empty"); }
    static QString moreFields(qsizetype header)
    {
        return tr("the record has more fields than the first line (%1)").arg(header);
    }
    static QString fewerFields(qsizetype fields, qsizetype header)
    {
        return tr("the record has %1 fields, the first line %2").arg(fields).arg(header);
    }
    static QString tooManyRecords()
    {
        return tr("the file holds more than %1 records, more than a results table holds")
            .arg(MaxDataFileRecords);
    }
    static QString missing(Column column)
    {
        return tr("the value in column \"%1\" is missing").arg(displayName(column));
    }
    static QString notANumber(Column column)
    {
        return tr("the value in column \"%1\" is not a number").arg(displayName(column));
    }
    static QString outOfRange(Column column)
    {
        return tr("the value in column \"%1\" is out of range").arg(displayName(column));
    }
    static QString notWhole(Column column, double low)
    {
        // Both bounds print with no decimals; low is 1 for the leaf number and the picture's size,
        // and 0 for specks, edge leaves, threshold and region sides.
        return tr("the value in column \"%1\" is not a whole number from %2 to %3")
            .arg(displayName(column))
            .arg(low, 0, 'f', 0)
            .arg(LargestWholeNumber, 0, 'f', 0);
    }
    static QString notYesOrNo(Column column)
    {
        return tr("the value in column \"%1\" is neither yes nor no").arg(displayName(column));
    }
    static QString notADate(Column column)
    {
        return tr("the value in column \"%1\" is not an ISO 8601 date and time")
            .arg(displayName(column));
    }
    static QString notCorners(Column column)
    {
        return tr("the value in column \"%1\" is not up to four corners \"x y\" separated by "
                  "semicolons")
            .arg(displayName(column));
    }
    static QString partRegion()
    {
        return tr("the region needs all four of region_left, region_top, region_right and "
                  "region_bottom");
    }
    static QString partColour()
    {
        return tr("the mean colour needs all three of mean_red, mean_green and mean_blue");
    }
    static QString partSize()
    {
        return tr("the picture's size needs both measured_width and measured_height");
    }
    static QString emptyRegion()
    {
        return tr("the region's right or bottom side lies before its left or top side");
    }
};

// --- Writing -------------------------------------------------------------------

// measured_at always carries its offset from UTC, whatever the time's kind: a
// local time is written with the offset it had then.
QByteArray isoText(const QDateTime& time)
{
    const Qt::TimeSpec spec = time.timeSpec();
    // UTC and fixed-offset times are kept as they are. Any other kind is turned into a fixed
    // offset equal to the one it had at that moment, so the written text names its offset.
    const QDateTime withOffset = spec == Qt::UTC || spec == Qt::OffsetFromUTC
                                     ? time
                                     : time.toOffsetFromUtc(time.offsetFromUtc());
    return withOffset.toString(Qt::ISODateWithMs).toLatin1();
}

// A reference square's corners: "x y" pairs of the picture's pixels, separated by
// semicolons, each number the shortest text that reads back to it.
QString cornersText(const QPolygonF& corners)
{
    // Each number is written by std::to_chars in its shortest round-trip form, so QPointF(10.5, 3)
    // and QPointF(20, 4) give "10.5 3;20 4". A 64-byte buffer holds any double written this way.
    QByteArray out;
    for (qsizetype i = 0; i < corners.size(); ++i) {
        char text[64];
        if (i > 0) {
            out.append(';');
        }
        auto result = std::to_chars(text, text + sizeof text, corners[i].x());
        out.append(text, result.ptr - text);
        out.append(' ');
        result = std::to_chars(text, text + sizeof text, corners[i].y());
        out.append(text, result.ptr - text);
    }
    return QString::fromLatin1(out);
}

// Reads cornersText(); false when the text is not such pairs.
bool readCorners(const QString& text, QPolygonF& corners)
{
    corners.clear();
    const QByteArray bytes = text.toLatin1();
    for (const QByteArray& pair : bytes.split(';')) {
        // Each pair is trimmed and then split on single spaces, so "10.5 3" reads while "10.5  3"
        // with two spaces gives three parts and fails. A coordinate that is not finite also fails,
        // and so do more than four pairs.
        const QList<QByteArray> xy = pair.trimmed().split(' ');
        if (xy.size() != 2) {
            return false;
        }
        double x = 0;
        double y = 0;
        if (parseDecimal(xy[0].constData(), xy[0].constData() + xy[0].size(), x) !=
                NumberResult::Ok ||
            parseDecimal(xy[1].constData(), xy[1].constData() + xy[1].size(), y) !=
                NumberResult::Ok ||
            !std::isfinite(x) || !std::isfinite(y)) {
            return false;
        }
        corners << QPointF(x, y);
    }
    return corners.size() <= 4;
}

// Appends one record's fields, with a comma between each two.
class RowWriter
{
public:
    // Holds a reference to out, which must outlive the writer; each call adds one field.
    explicit RowWriter(QByteArray& out) : m_out(out) {}

    // A missing value is an empty field, just its separating comma.
    void empty() { separate(); }

    void whole(qint64 value)
    {
        separate();
        m_out.append(QByteArray::number(value));
    }

    void number(double value)
    {
        separate();
        // The shortest text that reads back to the same bits: "0.1", "1e+20", "-0".
        char text[64];
        const auto result = std::to_chars(text, text + sizeof text, value);
        m_out.append(text, result.ptr - text);
    }

    void text(const QString& value)
    {
        separate();
        const QByteArray bytes = value.toUtf8();
        // A text is quoted when it starts or ends with a blank or holds a comma, a quote or a line
        // end. Inside the quotes each quote is doubled, so the text a"b is written as "a""b".
        bool quoted = !bytes.isEmpty() && (isBlank(bytes.front()) || isBlank(bytes.back()));
        for (qsizetype i = 0; i < bytes.size() && !quoted; ++i) {
            const char c = bytes[i];
            quoted = c == ',' || c == '"' || isLineEnd(c);
        }
        if (!quoted) {
            m_out.append(bytes);
            return;
        }
        m_out.append('"');
        qsizetype from = 0;
        // Copies up to and including each quote, adds its second quote, and at the end copies the
        // rest.
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '"') {
                m_out.append(bytes.constData() + from, i + 1 - from);
                m_out.append('"');
                from = i + 1;
            }
        }
        m_out.append(bytes.constData() + from, bytes.size() - from);
        m_out.append('"');
    }

    // Written as is, unquoted; callers pass only header names, yes or no, and ISO times, none of
    // which holds a comma, quote or line end.
    void raw(const QByteArray& value)
    {
        separate();
        m_out.append(value);
    }

private:
    // Puts a comma before every field but the first, so a record of n fields has n - 1 commas even
    // when all its fields are empty.
    void separate()
    {
        if (m_first) {
            m_first = false;
        } else {
            m_out.append(',');
        }
    }

    QByteArray& m_out;
    bool m_first = true;
};

// Writes one call per column in exactly the order of Column, 42 in all, because the header comes
// from columnNames; a field left out or added shifts every later column. Values that mean nothing
// for the row, such as leaf values on a row that is not a leaf, are written empty, and the reader
// takes those empty fields as missing.
void writeRecord(QByteArray& out, qsizetype number, const ResultRecord& record)
{
    const bool leaf = record.isLeaf();
    const bool measured = record.hasProvenance();
    const LeafValues& values = record.leaf;
    const Provenance& how = record.provenance;
    // An invalid rectangle holds no pixel: written as no region, like a null one.
    const bool region = measured && how.region.isValid();

    RowWriter row(out);
    // The number is the caller's row number, not a value of the record.
    row.whole(number);
    row.text(record.name);
    // A row with an error names its image even without a measurement.
    (measured || !record.error.isEmpty()) ? row.text(how.imageFile) : row.empty();
    // From here on, each leaf column is filled only when isLeaf() holds and is otherwise an empty
    // field.
    leaf ? row.whole(values.leaf) : row.empty();
    // No area (NaN): a batch row of a file that could not be measured.
    std::isnan(record.area) ? row.empty() : row.number(record.area);
    measured ? row.text(how.unit) : row.empty();
    // These eleven values fill holes_area through centroid_y, in that order.
    for (const double value :
         {values.holesArea, values.filledArea, values.holesPercent, values.perimeter, values.length,
          values.width, values.circularity, values.solidity, values.aspectRatio, values.centroidX,
          values.centroidY}) {
        leaf ? row.number(value) : row.empty();
    }
    // Written as yes or no, two of the words yesOrNo reads back.
    leaf ? row.raw(values.touchesEdge ? "yes" : "no") : row.empty();
    leaf ? row.whole(values.specks) : row.empty();
    leaf ? row.number(values.specksArea) : row.empty();
    leaf ? row.whole(values.edgeLeaves) : row.empty();
    leaf ? row.number(values.edgeArea) : row.empty();
    // Rows of files written before the leaves' colours were kept have none.
    const bool colour = leaf && values.meanRed >= 0;
    for (const double value : {values.meanRed, values.meanGreen, values.meanBlue}) {
        colour ? row.number(value) : row.empty();
    }
    measured ? row.number(how.pixelsPerUnit) : row.empty();
    measured ? row.number(how.knownLength) : row.empty();
    (measured && how.threshold != Provenance::NoThreshold) ? row.whole(how.threshold) : row.empty();
    measured ? row.text(how.colourRule) : row.empty();
    // QRect's right() and bottom() are the last pixel inside, not one past it. QRect(10, 20, 5, 4)
    // is written as 10,20,14,23, and readRegion rebuilds it from those corner points with width 5
    // and height 4.
    for (const int side :
         {how.region.left(), how.region.top(), how.region.right(), how.region.bottom()}) {
        region ? row.whole(side) : row.empty();
    }
    // Rows of files written before the picture's size was kept have none.
    const bool size = measured && how.measuredWidth > 0 && how.measuredHeight > 0;
    size ? row.whole(how.measuredWidth) : row.empty();
    size ? row.whole(how.measuredHeight) : row.empty();
    // The reference object that gave the scale, when one did.
    (measured && how.referenceArea > 0) ? row.number(how.referenceArea) : row.empty();
    (measured && how.referenceSide > 0) ? row.number(how.referenceSide) : row.empty();
    (measured && how.referencePixels > 0) ? row.number(how.referencePixels) : row.empty();
    (measured && !how.referenceCorners.isEmpty()) ? row.text(cornersText(how.referenceCorners))
                                                  : row.empty();
    measured ? row.raw(isoText(how.measuredAt)) : row.empty();
    measured ? row.text(how.programVersion) : row.empty();
    // The error text is always written, empty when there is none; a non-empty one lets readRecord
    // accept a row with no area.
    row.text(record.error);
    // Every record ends with CR LF, like the header line.
    out.append("\r\n");
}

// --- Reading -------------------------------------------------------------------

// Where one field lies in the file; a quoted field without its quotes.
struct Field
{
    // Offsets into the reader's data, with end exclusive; for a quoted field they lie inside the
    // quotes.
    qsizetype begin = 0;
    qsizetype end = 0;
    bool doubledQuotes = false; // "" inside stands for one quote
};

// Drops blanks, as isBlank defines them, from both ends of a view without copying.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && isBlank(text.back())) {
        text.chop(1);
    }
    return text;
}

// An empty field, or NA as R writes a missing value.
bool isMissing(QByteArrayView text)
{
    return text.isEmpty() || text == QByteArrayView("NA");
}

bool equalsIgnoringCase(QByteArrayView text, const char* word)
{
    // qstrnicmp takes a length for the text and a nul-terminated word, so they compare equal,
    // ignoring case, only when the whole text is the word: YES matches yes, but yess does not.
    return qstrnicmp(text.data(), text.size(), word) == 0;
}

class CsvReader
{
public:
    CsvReader(const char* data, qsizetype size)
        : m_data(data), m_size(size), m_firstInvalidUtf8(size) // checked by read()
    {
        m_columnField.fill(-1);
    }

    // Reads the header line: true when it could be split into fields and names
    // "name" and "area" (the rest is not checked).
    bool looksLikeHeader()
    {
        // A non-empty reason means the first line could not be split, for instance because of an
        // unclosed quote.
        if (!nextRecord().isEmpty()) {
            return false;
        }
        bool name = false;
        bool area = false;
        for (const Field& field : m_fields) {
            const QByteArrayView text = bytesOf(field);
            // Names are compared exactly, with no trimming and no case folding.
            name = name || text == nameOf(Column::Name);
            area = area || text == nameOf(Column::Area);
        }
        return name && area;
    }

    Result<QList<ResultRecord>> read()
    {
        // Computed before the first record so that nextRecord can tell whether the record it has
        // just passed held an invalid byte.
        m_firstInvalidUtf8 = firstInvalidUtf8(m_data, m_size);
        // Checked after the byte order mark is removed, so a file holding only that mark is empty
        // too.
        if (m_size == 0) {
            return failed(CsvFileText::empty(), 1);
        }
        QString reason = nextRecord();
        if (reason.isEmpty()) {
            reason = readHeader();
        }
        if (!reason.isEmpty()) {
            return failed(reason, 1);
        }

        QList<ResultRecord> records;
        // Blank lines after the last record end the file; a blank line between records is read as
        // a record and refused by readRecord.
        while (!restIsBlankLines()) {
            // Taken before nextRecord moves m_line past the record, so an error names the line the
            // record starts on even when a quoted field spans several lines.
            const int recordLine = m_line;
            // Checked before each record, so exactly MaxDataFileRecords records are accepted and
            // the line of one more fails.
            if (records.size() == MaxDataFileRecords) {
                return failed(CsvFileText::tooManyRecords(), recordLine);
            }
            ResultRecord record;
            reason = nextRecord();
            if (reason.isEmpty()) {
                reason = readRecord(record);
            }
            if (!reason.isEmpty()) {
                return failed(reason, recordLine); // no records with an error
            }
            records.append(std::move(record));
        }
        return records;
    }

private:
    // --- Splitting into fields ---

    // True when nothing but blanks and line ends is left: the file ends here.
    bool restIsBlankLines() const { return onlyBlankLinesFrom(m_data, m_size, m_pos); }

    // Counts the line breaks in [begin, end): CR LF, LF and CR each end a line.
    int countLineBreaks(qsizetype begin, qsizetype end) const
    {
        return verimetra::countLineBreaks(m_data, begin, end);
    }

    // Splits the record at m_pos into m_fields and moves past its line end. A
    // record holds no more fields than the header line; the header line no more
    // than MaxColumns.
    QString nextRecord()
    {
        m_fields.clear();
        // While the header is split, m_fieldCount is still 0 and the limit is MaxColumns;
        // afterwards the limit is the header's field count.
        const qsizetype maxFields = m_fieldCount > 0 ? m_fieldCount : MaxColumns;
        int lineBreaks = 0;
        qsizetype i = m_pos;
        while (true) {
            // The check runs before each field, including one after a comma, so a record with
            // exactly maxFields fields passes and one more comma fails. With a three-column
            // header, a,b,c is read but a,b,c,d gives moreFields(3).
            if (static_cast<qsizetype>(m_fields.size()) == maxFields) {
                return m_fieldCount > 0 ? CsvFileText::moreFields(m_fieldCount)
                                        : CsvFileText::tooManyColumns();
            }
            Field field;
            // A quoted field ends at the first quote not followed by another. Each "" pair is
            // skipped and marked for text() to unescape, and line breaks inside are counted so
            // m_line stays right for records that span lines.
            if (i < m_size && m_data[i] == '"') {
                field.begin = i + 1;
                qsizetype j = field.begin;
                while (true) {
                    const void* found =
                        std::memchr(m_data + j, '"', static_cast<size_t>(m_size - j));
                    if (!found) {
                        return CsvFileText::noClosingQuote();
                    }
                    const qsizetype quote = static_cast<const char*>(found) - m_data;
                    if (quote + 1 < m_size && m_data[quote + 1] == '"') {
                        field.doubledQuotes = true;
                        j = quote + 2;
                        continue;
                    }
                    field.end = quote;
                    break;
                }
                lineBreaks += countLineBreaks(field.begin, field.end);
                i = field.end + 1;
                // After the closing quote only a comma, a line end or the end of the data may
                // follow.
                if (i < m_size && m_data[i] != ',' && !isLineEnd(m_data[i])) {
                    return CsvFileText::textAfterQuote();
                }
            } else {
                // A field without quotes runs to the comma; a quote inside is text.
                field.begin = i;
                while (i < m_size && m_data[i] != ',' && !isLineEnd(m_data[i])) {
                    ++i;
                }
                field.end = i;
            }
            m_fields.push_back(field);
            // A comma means another field follows, even an empty one at the line's end: a,b, has
            // three fields.
            if (i < m_size && m_data[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        // CR LF counts as one line end, and a lone CR or LF is skipped as one byte; at the end of
        // the data nothing is skipped.
        if (i < m_size) {
            i += (m_data[i] == '\r' && i + 1 < m_size && m_data[i + 1] == '\n') ? 2 : 1;
        }
        m_pos = i;
        // Adds one for the record's own line end plus the breaks inside its quoted fields.
        m_line += lineBreaks + 1;
        // An invalid byte anywhere before the new position fails this record, so the error names
        // the record that holds it.
        if (m_firstInvalidUtf8 < m_pos) {
            return CsvFileText::notUtf8();
        }
        return {};
    }

    QByteArrayView bytesOf(const Field& field) const
    {
        return QByteArrayView(m_data + field.begin, field.end - field.begin);
    }

    // --- The header line ---

    QString readHeader()
    {
        // Each field is matched against the current names, then the former ones. Unknown names are
        // skipped, so extra columns are allowed and their fields ignored. A header naming both
        // image and image_file maps both to ImageFile and fails as a column named twice.
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const QByteArrayView text = bytesOf(m_fields[i]);
            int found = -1;
            for (int c = 0; c < ColumnCount && found < 0; ++c) {
                if (text == columnNames[static_cast<size_t>(c)]) {
                    found = c;
                }
            }
            for (const auto& [former, column] : formerColumnNames) {
                if (found < 0 && text == former) {
                    found = static_cast<int>(column);
                }
            }
            if (found < 0) {
                continue;
            }
            if (m_columnField[static_cast<size_t>(found)] >= 0) {
                return CsvFileText::columnTwice(static_cast<Column>(found));
            }
            m_columnField[static_cast<size_t>(found)] = static_cast<qsizetype>(i);
        }
        // Only name and area are required; every other column may be absent, and an absent column
        // reads as missing.
        for (const Column required : {Column::Name, Column::Area}) {
            if (m_columnField[static_cast<size_t>(required)] < 0) {
                return CsvFileText::missingColumn(required);
            }
        }
        // Set only after the header is accepted; from then on every record must have exactly this
        // many fields.
        m_fieldCount = static_cast<qsizetype>(m_fields.size());
        return {};
    }

    // --- One record ---

    // The field of a column in the current record, quotes and all; empty when the
    // file has no such column.
    QByteArrayView rawField(Column column) const
    {
        // A column the header lacks gives an empty view, which isMissing treats as a missing
        // value.
        const qsizetype index = m_columnField[static_cast<size_t>(column)];
        return index < 0 ? QByteArrayView() : bytesOf(m_fields[static_cast<size_t>(index)]);
    }

    // Decodes the field as UTF-8 without trimming, turning each doubled quote back into one, so
    // a""b gives a"b. An absent column gives an empty string.
    QString text(Column column) const
    {
        const qsizetype index = m_columnField[static_cast<size_t>(column)];
        if (index < 0) {
            return {};
        }
        const Field& field = m_fields[static_cast<size_t>(index)];
        QByteArrayView bytes = bytesOf(field);
        QByteArray unescaped;
        if (field.doubledQuotes) {
            unescaped.reserve(bytes.size());
            // Inside a quoted field every quote is the first of a pair, so skipping the byte after
            // it drops exactly the second quote.
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                unescaped.append(bytes[i]);
                if (bytes[i] == '"') {
                    ++i; // the second quote of the pair
                }
            }
            bytes = unescaped;
        }
        // A text may itself start with U+FEFF: only the file's first bytes are a
        // byte order mark, and those were skipped before.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(bytes);
    }

    // Reads a number into `value`. A missing one leaves it as it is and sets
    // `present` to false.
    QString number(Column column, double& value, bool& present) const
    {
        // Blanks around the number are ignored, so " 1.5 " reads as 1.5; an empty field or NA is
        // missing.
        const QByteArrayView field = trimmed(rawField(column));
        present = !isMissing(field);
        if (!present) {
            return {};
        }
        switch (parseDecimal(field.data(), field.data() + field.size(), value)) {
        case NumberResult::Ok:
            return {};
        case NumberResult::NotANumber:
            return CsvFileText::notANumber(column);
        case NumberResult::OutOfRange:
            return CsvFileText::outOfRange(column);
        }
        // Reached only for a result other than the three listed.
        return CsvFileText::notANumber(column);
    }

    QString number(Column column, double& value) const
    {
        bool present = false;
        return number(column, value, present);
    }

    // Reads a whole number from `low` to LargestWholeNumber; pandas writes a whole
    // number as 1.0 in a column that has empty fields.
    QString whole(Column column, double low, qint64& value, bool& present) const
    {
        // Reads through number() and then checks the value: 3 and 3.0 give 3, while 2.5, or a
        // value below low or above LargestWholeNumber, fails. A missing value leaves value
        // untouched.
        double read = 0;
        QString reason = number(column, read, present);
        if (!reason.isEmpty() || !present) {
            return reason;
        }
        if (read != std::floor(read) || read < low || read > LargestWholeNumber) {
            return CsvFileText::notWhole(column, low);
        }
        value = static_cast<qint64>(read);
        return {};
    }

    QString yesOrNo(Column column, bool& value) const
    {
        // Accepts yes, true or 1 and no, false or 0, in any case; a missing value leaves value as
        // it was.
        const QByteArrayView field = trimmed(rawField(column));
        if (isMissing(field)) {
            return {};
        }
        for (const char* yes : {"yes", "true", "1"}) {
            if (equalsIgnoringCase(field, yes)) {
                value = true;
                return {};
            }
        }
        for (const char* no : {"no", "false", "0"}) {
            if (equalsIgnoringCase(field, no)) {
                value = false;
                return {};
            }
        }
        return CsvFileText::notYesOrNo(column);
    }

    QString readRecord(ResultRecord& record) const
    {
        const auto fieldCount = static_cast<qsizetype>(m_fields.size());
        // A record must have exactly the header's field count, and a line that splits into one
        // blank field is reported as empty rather than short. With a 42-column header, a line of
        // spaces gives emptyLine and a,b gives fewerFields(2, 42).
        if (fieldCount != m_fieldCount) {
            if (fieldCount == 1 && trimmed(bytesOf(m_fields.front())).isEmpty()) {
                return CsvFileText::emptyLine();
            }
            return CsvFileText::fewerFields(fieldCount, m_fieldCount);
        }

        record.name = text(Column::Name);
        // Error is read before area because it decides whether a missing area is allowed.
        record.error = text(Column::Error);
        bool present = false;
        QString reason = number(Column::Area, record.area, present);
        if (reason.isEmpty() && !present) {
            // Only a row that says why it has no area may lack one.
            if (record.error.isEmpty()) {
                reason = CsvFileText::missing(Column::Area);
            } else {
                // NaN marks the missing area, which writeRecord writes back as an empty field.
                record.area = std::numeric_limits<double>::quiet_NaN();
            }
        }
        if (reason.isEmpty()) {
            reason = readLeaf(record.leaf);
        }
        if (reason.isEmpty()) {
            reason = readProvenance(record.provenance);
        }
        return reason;
    }

    QString readLeaf(LeafValues& values) const
    {
        qint64 leaf = 0;
        bool isLeaf = false;
        // A missing leaf number means the row is not a leaf, and no other leaf column is read; a
        // present one must be at least 1.
        QString reason = whole(Column::Leaf, 1, leaf, isLeaf);
        if (!reason.isEmpty() || !isLeaf) {
            return reason;
        }
        values.leaf = static_cast<int>(leaf);
        const std::pair<Column, double*> numbers[] = {{Column::HolesArea, &values.holesArea},
                                                      {Column::FilledArea, &values.filledArea},
                                                      {Column::HolesPercent, &values.holesPercent},
                                                      {Column::Perimeter, &values.perimeter},
                                                      {Column::Length, &values.length},
                                                      {Column::Width, &values.width},
                                                      {Column::Circularity, &values.circularity},
                                                      {Column::Solidity, &values.solidity},
                                                      {Column::AspectRatio, &values.aspectRatio},
                                                      {Column::CentroidX, &values.centroidX},
                                                      {Column::CentroidY, &values.centroidY},
                                                      {Column::SpecksArea, &values.specksArea},
                                                      {Column::EdgeArea, &values.edgeArea}};
        // A missing value leaves the member's default; a present one must parse as a number.
        for (const auto& [column, value] : numbers) {
            reason = number(column, *value);
            if (!reason.isEmpty()) {
                return reason;
            }
        }
        // The mean colour: all three or none (files written before it was kept).
        const std::pair<Column, double*> colours[] = {{Column::MeanRed, &values.meanRed},
                                                      {Column::MeanGreen, &values.meanGreen},
                                                      {Column::MeanBlue, &values.meanBlue}};
        int given = 0;
        for (const auto& [column, value] : colours) {
            bool present = false;
            reason = number(column, *value, present);
            if (!reason.isEmpty()) {
                return reason;
            }
            // -1 marks a missing channel, the same mark writeRecord checks to write none; a
            // present channel must lie from 0 to 255.
            if (!present) {
                *value = -1;
            } else if (*value < 0 || *value > 255) {
                return CsvFileText::outOfRange(column);
            }
            given += present ? 1 : 0;
        }
        if (given != 0 && given != 3) {
            return CsvFileText::partColour();
        }
        reason = yesOrNo(Column::TouchesEdge, values.touchesEdge);
        if (!reason.isEmpty()) {
            return reason;
        }
        bool present = false;
        // Specks and edge leaves are whole numbers from 0 and may be missing.
        reason = whole(Column::Specks, 0, values.specks, present);
        if (reason.isEmpty()) {
            reason = whole(Column::EdgeLeaves, 0, values.edgeLeaves, present);
        }
        return reason;
    }

    QString readProvenance(Provenance& how) const
    {
        // measured_at decides whether the row has provenance. When it is missing, no other
        // provenance column is read except the image name of a row with an error.
        const QByteArrayView time = trimmed(rawField(Column::MeasuredAt));
        if (isMissing(time)) {
            // A row with an error names its image even without a measurement.
            if (!text(Column::Error).isEmpty()) {
                how.imageFile = text(Column::ImageFile);
            }
            return {};
        }
        // Parsed in the same ISODateWithMs form that isoText writes.
        how.measuredAt = QDateTime::fromString(QString::fromLatin1(time), Qt::ISODateWithMs);
        if (!how.measuredAt.isValid()) {
            return CsvFileText::notADate(Column::MeasuredAt);
        }
        how.imageFile = text(Column::ImageFile);
        how.unit = text(Column::Unit);
        how.programVersion = text(Column::ProgramVersion);
        how.colourRule = text(Column::ColourRule);
        QString reason = number(Column::PixelsPerUnit, how.pixelsPerUnit);
        if (reason.isEmpty()) {
            reason = number(Column::KnownLength, how.knownLength);
        }
        qint64 threshold = 0;
        bool present = false;
        if (reason.isEmpty()) {
            reason = whole(Column::Threshold, 0, threshold, present);
        }
        if (!reason.isEmpty()) {
            return reason;
        }
        // A missing threshold becomes NoThreshold, the value writeRecord writes as empty.
        how.threshold = present ? static_cast<int>(threshold) : Provenance::NoThreshold;
        reason = readRegion(how.region);
        if (reason.isEmpty()) {
            reason = readSize(how);
        }
        if (reason.isEmpty()) {
            reason = readReference(how);
        }
        return reason;
    }

    // The reference object's columns: each may be missing (files written before they
    // were kept, and rows whose scale came from a line or a resolution).
    QString readReference(Provenance& how) const
    {
        const std::pair<Column, double*> numbers[] = {
            {Column::ReferenceArea, &how.referenceArea},
            {Column::ReferenceSide, &how.referenceSide},
            {Column::ReferencePixels, &how.referencePixels}};
        for (const auto& [column, value] : numbers) {
            bool present = false;
            const QString reason = number(column, *value, present);
            if (!reason.isEmpty()) {
                return reason;
            }
            // A present reference value must be greater than zero, matching writeRecord, which
            // writes only positive ones.
            if (present && !(*value > 0)) {
                return CsvFileText::outOfRange(column);
            }
        }
        const QString corners = text(Column::ReferenceCorners);
        // An all-blank corners text counts as none; anything else must parse as up to four pairs.
        if (!corners.trimmed().isEmpty() && !readCorners(corners, how.referenceCorners)) {
            return CsvFileText::notCorners(Column::ReferenceCorners);
        }
        return {};
    }

    // The size of the picture measured: both or neither (files written before it
    // was kept have neither).
    QString readSize(Provenance& how) const
    {
        qint64 width = 0;
        qint64 height = 0;
        bool hasWidth = false;
        bool hasHeight = false;
        // Width and height, when given, are at least 1.
        QString reason = whole(Column::MeasuredWidth, 1, width, hasWidth);
        if (reason.isEmpty()) {
            reason = whole(Column::MeasuredHeight, 1, height, hasHeight);
        }
        if (!reason.isEmpty()) {
            return reason;
        }
        if (hasWidth != hasHeight) {
            return CsvFileText::partSize();
        }
        // With neither given, both stay 0, which writeRecord treats as no size.
        how.measuredWidth = static_cast<int>(width);
        how.measuredHeight = static_cast<int>(height);
        return {};
    }

    QString readRegion(QRect& region) const
    {
        // Each side is a whole number from 0. When no side is given the region is left as it was,
        // and a partly given region fails.
        std::array<qint64, 4> sides{};
        int given = 0;
        const Column columns[] = {Column::RegionLeft, Column::RegionTop, Column::RegionRight,
                                  Column::RegionBottom};
        for (size_t i = 0; i < sides.size(); ++i) {
            bool present = false;
            const QString reason = whole(columns[i], 0, sides[i], present);
            if (!reason.isEmpty()) {
                return reason;
            }
            given += present ? 1 : 0;
        }
        if (given == 0) {
            return {};
        }
        if (given < 4) {
            return CsvFileText::partRegion();
        }
        const auto [left, top, right, bottom] = sides;
        // right equal to left is allowed: QRect(QPoint, QPoint) includes both corners, so
        // 10,20,10,20 is a one-pixel region.
        if (right < left || bottom < top) {
            return CsvFileText::emptyRegion();
        }
        region = QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                       QPoint(static_cast<int>(right), static_cast<int>(bottom)));
        return {};
    }

    // The data is not owned and must outlive the reader.
    const char* m_data;
    qsizetype m_size;
    qsizetype m_firstInvalidUtf8;
    // Offset of the next unread byte.
    qsizetype m_pos = 0;
    // The line, counted from 1, on which the next record starts.
    int m_line = 1;
    std::vector<Field> m_fields;                      // of the current record
    qsizetype m_fieldCount = 0;                       // of the header line
    std::array<qsizetype, ColumnCount> m_columnField; // per column, -1: none
};

QByteArrayView withoutByteOrderMark(const QByteArray& bytes)
{
    // Drops only a UTF-8 byte order mark at the very start; the view points into bytes, which must
    // outlive it.
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        view = view.sliced(3);
    }
    return view;
}

} // namespace

QByteArray csvHeaderLine()
{
    QByteArray out;
    RowWriter header(out);
    // The names go out raw, since none holds a comma, quote or line end, and in the same order
    // writeRecord writes fields.
    for (const std::string_view name : columnNames) {
        header.raw(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    }
    out.append("\r\n");
    return out;
}

void appendCsvRecord(QByteArray& out, qsizetype number, const ResultRecord& record)
{
    // Writes one record with the caller's number, for a table built a row at a time after
    // csvHeaderLine.
    writeRecord(out, number, record);
}

QByteArray writeCsvFile(const QList<ResultRecord>& records)
{
    QByteArray out = csvHeaderLine();
    // Records are numbered from 1 in list order.
    for (qsizetype i = 0; i < records.size(); ++i) {
        writeRecord(out, i + 1, records[i]);
    }
    return out;
}

Result<QList<ResultRecord>> readCsvFile(const QByteArray& bytes)
{
    const QByteArrayView text = withoutByteOrderMark(bytes);
    return CsvReader(text.data(), text.size()).read();
}

bool isCsvFile(const QByteArray& bytes)
{
    const QByteArrayView text = withoutByteOrderMark(bytes);
    // Only the first line is checked, for fields named name and area; the rest of the file and its
    // UTF-8 are not.
    return CsvReader(text.data(), text.size()).looksLikeHeader();
}

Outcome exportCsvFile(const QString& path, const QList<ResultRecord>& records)
{
    // Builds the whole table in memory and hands the bytes to saveAtomically.
    return saveAtomically(path, writeCsvFile(records));
}

} // namespace verimetra
