#pragma once

#include "analysis/LeadingNumber.h"
#include "analysis/LeafReport.h"
#include "core/Result.h"
#include "imaging/ImageLoader.h"
#include "imaging/PictureFit.h"
#include "session/SessionState.h"
#include "session/StrokeHistory.h"

#include <QImage>
#include <QObject>
#include <optional>

namespace verimetra {

// Which tools a press on the working picture serves, as the tool options stand
// (the scale-line option and the three paint options may be chosen together),
// and the colour values of the eraser and the brush.
struct ToolChoice
{
    bool scaleLine = false; // "Draw the scale line"
    bool toolSize = false;  // "Change Eraser/Brush tool size"
    bool eraser = false;
    bool brush = false;
    int eraserColour = 16777215;
    int brushColour = 0;
};

// One measurement, from the picture to its area, without any window: the loaded
// picture and its fit, the working picture, the scale line, the selection, the
// paint tools and the last measurement's values. The windows are views of it: they
// call its steps and repaint what its signals say has changed.
class MeasurementSession : public QObject
{
    Q_OBJECT

public:
    explicit MeasurementSession(QObject* parent = nullptr);
    ~MeasurementSession() override;

    const SessionState& state() const { return m_state; }

    const QImage& loadedPicture() const { return m_loaded; }
    // The colour of the loaded picture's fit (the working picture before any
    // conversion) at working-picture pixel (x, y); none off the picture.
    std::optional<QRgb> loadedColourAt(float x, float y);
    // The working picture: the loaded picture fitted, then converted, touched up and
    // measured in place.
    const QImage& picture() const { return m_picture; }

    // --- The picture ---------------------------------------------------------------

    // Reads an image file; the reason, for the user, when it cannot be read. With a
    // `fitHeight`, the fit to that height is made on the way when it can be
    // (LoadedImage::fitted), for takePicture().
    static Result<LoadedImage> readPicture(const QString& path, int fitHeight = 0);
    // Whether `size`, read from `path`, can be fitted to `height`; why not.
    static Outcome checkFit(const QString& path, QSize size, int height);
    // `picture`, read from `path`, becomes the loaded picture; its fit is made by reset().
    // The scale set for the picture before, whether it was confirmed, and the fit of
    // the picture before no longer hold. `fitted`, when not null, is the picture's fit
    // made while it was read (LoadedImage::fitted): reset() takes it when the fit is
    // of its size rather than making it again.
    void takePicture(const QString& path, QImage picture, ScanResolution resolution = {},
                     const QImage& fitted = {});
    // All that opening an image file does to the session: read, check the fit, take
    // the picture, fit it to `height` and give it the next image slot.
    Outcome open(const QString& path, int height);
    // The working picture anew: the loaded picture fitted to `height`. An invalid fit
    // leaves no working picture. Opening an image decides its fit so.
    PictureFit reset(int height);
    // The working picture anew at the fit of the loaded picture, whatever the image
    // window's height has become since (Refresh, a threshold change, an activation):
    // the scale line's length, the selection's bounds and every other position in
    // working-picture pixels stay true to it. Without a fit (no picture fitted yet),
    // no working picture.
    PictureFit redraw();
    // Erases the working picture to `background`, keeping its size.
    void clearPicture(QColor background);
    // Drops the loaded and the working picture; the values stay.
    void closePicture();

    // The first image of a new image window takes slot 1: the counter and the
    // last area restart.
    void restartSlots();
    // The image just opened takes the next slot, emptied.
    void nextSlot();
    // Entry `index` (0 to 10; any other does nothing) of the unit names offered at start-up.
    void setUnitName(int index, const QString& name);

    // --- The steps of a measurement ------------------------------------------------

    // The region the next conversion or measurement works on: the selection
    // rectangle's bounds while the rectangle is shown, otherwise the whole picture.
    RegionBounds chooseRegion();
    // Black and white by `threshold` over the region.
    void convert(int threshold);
    // Black and white by colour over the region: the automatic rule joined with
    // `examples`; `source` says them in the provenance when they came from a file.
    void convertByColour(const ColourExamples& examples, const QString& source = {});
    // Counts the black pixels of the region, marks them red and turns the count into
    // an area with the scale line and `knownLength`, the length of that line. Gives
    // the area of the current image slot.
    Result<double> measure(const KnownLength& knownLength);
    // --- Aids to the steps ------------------------------------------------------------

    // The threshold suggested for the region, as the next conversion would take it:
    // from the levels of the loaded picture's fit (never of a converted or touched-up
    // working picture). Refused when there is no picture, or when the region's pixels
    // are all of one level, so that there is nothing to part.
    Result<int> suggestedThreshold();
    // The scale from the resolution the loaded picture's file records, in `unit`; the
    // next measurements use it until a scale line is drawn. Refused when the file
    // records none, records different resolutions across and down, or `unit` is no
    // length unit.
    Outcome useFileResolution(const QString& unit);
    // The scale (a line, the file's resolution or one carried over) was confirmed.
    void confirmScale() { m_state.scaleConfirmed = true; }
    // The confirmed scale of the loaded picture, for carrying to the next image;
    // invalid when none was confirmed. `knownLength` is the line's length as typed.
    KeptScale scaleToKeep(const KnownLength& knownLength) const;
    // Sets a kept scale for the loaded picture when it is of the same pixel size and
    // its file records the same resolution; false (nothing set) otherwise.
    bool carryScale(const KeptScale& kept);
    // The object of the loaded picture's fit under working-picture pixel (x, y): its
    // outline and, when it is a square, its corners; it becomes the reference to use.
    Result<ReferenceObject> findReferenceAt(float x, float y);
    // The scale from the reference found: `knownSize` is its area in the unit squared,
    // or with `square` the side of the square, whose corners then also give the plane
    // that every measurement after is taken onto. Refused without a reference, for a
    // size that is no positive number, or with `square` for an object that is none.
    Outcome useReference(double knownSize, bool square);
    // The reference no longer holds (a scale line, the file's resolution, another image).
    void forgetReference();
    // The resolution in dots per inch that the drawn scale line implies, taken as
    // `knownLength` of `unit`; 0 when there is no line, no known length or `unit` is
    // no length unit.
    double lineResolution(const KnownLength& knownLength, const QString& unit) const;

    // Splits the counted pixels of the last measurement into leaves of at least
    // `minLeafArea` unit^2; smaller sets are specks. Only while the working picture is
    // as the measurement left it.
    // With `options`, touching leaves are cut apart (weighing the loaded picture's
    // colours too) and leaves at the edge left out.
    Result<LeafReport> splitIntoLeaves(double minLeafArea, SplitOptions options = {});
    // The leaves of the last split while the working picture is unchanged since;
    // null otherwise.
    const LeafReport* leaves() const { return m_leaves ? &*m_leaves : nullptr; }
    // How the last measurement was made, for the rows recorded from it; none (an
    // invalid time) before the first measurement.
    Provenance provenance() const;
    // The unit of measurement, as confirmed with the scale.
    void setUnit(const QString& unit) { m_state.unit = unit; }
    // One stamp of the paint tool with its outline's top-left corner at (x, y); part
    // of the stroke in progress, if any.
    QRect stamp(float x, float y, int colourValue);

    // --- Touch-up history ----------------------------------------------------------

    // Takes the last brush or eraser stroke back, or makes the stroke taken back last
    // again, as a touch-up would: the picture changes (pictureChanged) and the last
    // count and its leaves no longer hold. Undo during a stroke ends the stroke there
    // and takes it back; redo during a stroke does nothing. Each says whether the
    // picture changed.
    bool undo();
    bool redo();
    // The strokes that can be taken back and made again. Whatever draws the working
    // picture anew (opening, Refresh, a threshold change, a fit) forgets them.
    const StrokeHistory& history() const { return m_history; }

    // --- The tools -----------------------------------------------------------------

    void setTools(const ToolChoice& tools);
    const ToolChoice& tools() const { return m_tools; }
    void setRegionMode(RegionMode mode);

    // A press, a move and a release on the working picture, in picture pixels: each
    // serves, in a fixed order, every tool whose condition holds.
    void pressAt(float x, float y);
    void moveTo(float x, float y);
    void release();

    // The outlines drawn over the picture: where a new image window puts them, all
    // hidden, the selection rectangle shown at 30 x 30, the tool outline shown or not.
    void resetOutlines();
    void hideOutlines();
    void showSelectionOutline();
    void hideSelectionOutline();
    void setToolOutlineVisible(bool visible);

Q_SIGNALS:
    // The working picture was replaced (its size may have changed).
    void pictureReplaced();
    // Pixels of the working picture changed within `area`.
    void pictureChanged(const QRect& area);
    // The scale line, the selection rectangle or the tool outline moved, or was shown
    // or hidden.
    void outlinesChanged();
    // A press started a scale line: the scale may be confirmed.
    void scaleLineStarted();
    // A scale line was released: its length is known.
    void scaleLineDrawn();
    // The reference object was found, used or forgotten.
    void referenceChanged();
    // A long pass over the picture begins (true) or has ended (false).
    void busyChanged(bool busy);
    // Leaves were found, or the leaves found last no longer hold.
    void leavesChanged();

private:
    void setWorkingPicture(const QImage& picture);
    // The working picture changed: the last count and its leaves no longer describe it.
    void pictureTouched();
    // The stroke in progress, if any, is over and becomes a step of the history.
    void finishStroke();

    // Whether the working picture is as the last measurement left it.
    bool m_countCurrent = false;
    std::optional<LeafReport> m_leaves;

    SessionState m_state;
    ToolChoice m_tools;
    QImage m_loaded;
    QImage m_picture;
    FitCache m_fitCache;
    StrokeHistory m_history;
};

} // namespace verimetra
