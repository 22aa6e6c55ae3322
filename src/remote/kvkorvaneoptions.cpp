/*
 * Defines the getter and setter pairs of the four option objects through the property macros, so
 * each one forwards its cached member and its section and key to the owning TKvKorvane. The
 * options hold only these caches; the owner holds the open description file they all read and
 * write. Each Save pushes every cached value through its setter, and each Restore calls every
 * getter so the caches pick up what the file holds.
 */
#include "remote/kvkorvane.h"
#include "remote/kvkorvaneproperty.h"

namespace korvane {

using namespace kvsections;

// Time and FFT keys both live in the Graph section, which is why the FFT keys carry their "FFT "
// prefix. Break, Annotate Seams and Seam Size go to Data instead.
KV_INT(m_owner, TKvTimeOptions, LowerLimit, m_lowerLimit, kGraph, "Lower Limit")
KV_INT(m_owner, TKvTimeOptions, UpperLimit, m_upperLimit, kGraph, "Upper Limit")
KV_ENUM(m_owner, TKvTimeOptions, KvScaleMode, KvScaleMode{2}, ScaleMode, m_scaleMode, kGraph,
        "Y Axis Scaling")
KV_ENUM(m_owner, TKvTimeOptions, KvScaleType, KvScaleType{2}, ScaleXType, m_scaleXType, kGraph,
        "X Axis Scale")
KV_ENUM(m_owner, TKvTimeOptions, KvScaleType, KvScaleType{2}, ScaleYType, m_scaleYType, kGraph,
        "Y Axis Scale")
KV_ENUM(m_owner, TKvTimeOptions, KvCursorMode, KvCursorMode{2}, CursorMode, m_cursorMode, kGraph,
        "Cursor Mode")
KV_FLOAT(m_owner, TKvTimeOptions, Break, m_break, kData, "Break")
KV_BOOL(m_owner, TKvTimeOptions, AnnotateSeams, m_annotateSeams, kData, "Annotate Seams")
KV_INT(m_owner, TKvTimeOptions, SeamSize, m_seamSize, kData, "Seam Size")

void TKvTimeOptions::Save() {
    // Each setter keeps the value and writes its key, so a newly created description receives
    // every Time key, defaults included.
    SetLowerLimit(m_lowerLimit);
    SetUpperLimit(m_upperLimit);
    SetScaleMode(m_scaleMode);
    SetScaleXType(m_scaleXType);
    SetScaleYType(m_scaleYType);
    SetCursorMode(m_cursorMode);
    SetBreak(m_break);
    SetAnnotateSeams(m_annotateSeams);
    SetSeamSize(m_seamSize);
}

void TKvTimeOptions::Restore() {
    // The results are discarded because the calls matter only for refreshing the caches. A missing
    // key reads as the cached value, so that property keeps its current setting.
    LowerLimit();
    UpperLimit();
    ScaleMode();
    ScaleXType();
    ScaleYType();
    CursorMode();
    Break();
    AnnotateSeams();
    SeamSize();
}

KV_INT(m_owner, TKvFftOptions, LowerLimit, m_lowerLimit, kGraph, "FFT Lower Limit")
KV_INT(m_owner, TKvFftOptions, UpperLimit, m_upperLimit, kGraph, "FFT Upper Limit")
KV_ENUM(m_owner, TKvFftOptions, KvScaleMode, KvScaleMode{2}, ScaleMode, m_scaleMode, kGraph,
        "FFT Y Axis Scaling")
KV_ENUM(m_owner, TKvFftOptions, KvScaleType, KvScaleType{2}, ScaleXType, m_scaleXType, kGraph,
        "FFT X Axis Scale")
KV_ENUM(m_owner, TKvFftOptions, KvScaleType, KvScaleType{2}, ScaleYType, m_scaleYType, kGraph,
        "FFT Y Axis Scale")
KV_ENUM(m_owner, TKvFftOptions, KvCursorMode, KvCursorMode{2}, CursorMode, m_cursorMode, kGraph,
        "FFT Cursor Mode")
KV_ENUM(m_owner, TKvFftOptions, KvPoints, KvPoints{8}, Points, m_points, kGraph, "FFT Points")
KV_ENUM(m_owner, TKvFftOptions, KvWindow, KvWindow{6}, Window, m_window, kGraph, "FFT Window")
KV_INT(m_owner, TKvFftOptions, Average, m_average, kGraph, "FFT Average")
KV_INT(m_owner, TKvFftOptions, LeftExtent, m_leftExtent, kGraph, "FFT Left Extent")
KV_INT(m_owner, TKvFftOptions, RightExtent, m_rightExtent, kGraph, "FFT Right Extent")
KV_ENUM(m_owner, TKvFftOptions, KvCriteria, KvCriteria{5}, Criteria, m_criteria, kData, "Criteria")
KV_FLOAT(m_owner, TKvFftOptions, CriteriaThreshold, m_criteriaThreshold, kData,
         "Criteria Threshold")

void TKvFftOptions::Save() {
    SetLowerLimit(m_lowerLimit);
    SetUpperLimit(m_upperLimit);
    SetScaleMode(m_scaleMode);
    SetScaleXType(m_scaleXType);
    SetScaleYType(m_scaleYType);
    SetCursorMode(m_cursorMode);
    SetPoints(m_points);
    SetWindow(m_window);
    SetAverage(m_average);
    SetLeftExtent(m_leftExtent);
    SetRightExtent(m_rightExtent);
    SetCriteria(m_criteria);
    SetCriteriaThreshold(m_criteriaThreshold);
}

void TKvFftOptions::Restore() {
    LowerLimit();
    UpperLimit();
    ScaleMode();
    ScaleXType();
    ScaleYType();
    CursorMode();
    Points();
    Window();
    Average();
    LeftExtent();
    RightExtent();
    Criteria();
    CriteriaThreshold();
}

// Both text options sit in Data. Data Format is written as plain text, starting from "%11.3f" when
// the file has no key.
KV_ENUM(m_owner, TKvTextOptions, KvAddressFormat, KvAddressFormat{2}, AddressFormat,
        m_addressFormat, kData, "Address Format")
KV_TEXT(m_owner, TKvTextOptions, DataFormat, m_dataFormat, kData, "Data Format")

void TKvTextOptions::Save() {
    SetAddressFormat(m_addressFormat);
    SetDataFormat(m_dataFormat);
}

void TKvTextOptions::Restore() {
    AddressFormat();
    DataFormat();
}

// The bound is btEnd itself, so only btNone to btC6x (0 to 3) are accepted. A stored 4, the end
// marker, is refused.
KV_ENUM(m_owner, TKvSystemOptions, KvBoardType, KvBoardType::btEnd, BoardType, m_boardType, kSystem,
        "Board Type")
KV_INT(m_owner, TKvSystemOptions, Target, m_target, kSystem, "Target")
KV_ENUM(m_owner, TKvSystemOptions, KvUpdateRate, KvUpdateRate{5}, UpdateRate, m_updateRate, kSystem,
        "Update Rate")
KV_ENUM(m_owner, TKvSystemOptions, KvActivePage, KvActivePage{5}, ActivePage, m_activePage, kSystem,
        "Active Page")
KV_ENUM(m_owner, TKvSystemOptions, KvSource, KvSource{5}, Source, m_source, kSystem, "Source")
KV_TEXT(m_owner, TKvSystemOptions, ServerSlotName, m_serverSlotName, kSystem, "Server Slot Name")
KV_INT(m_owner, TKvSystemOptions, ScsiDevice, m_scsiDevice, kScsi, "Scsi Device")
KV_INT(m_owner, TKvSystemOptions, ScsiFileId, m_scsiFileId, kScsi, "Scsi File ID")

// Active Page is left out: its key is written only when it is set.
void TKvSystemOptions::Save() {
    SetBoardType(m_boardType);
    SetTarget(m_target);
    SetUpdateRate(m_updateRate);
    SetSource(m_source);
    SetServerSlotName(m_serverSlotName);
    SetScsiDevice(m_scsiDevice);
    SetScsiFileId(m_scsiFileId);
}

// Active Page is not read here either, so its cache changes only through ActivePage or
// SetActivePage. KorvanePath is never touched, since it is not stored.
void TKvSystemOptions::Restore() {
    BoardType();
    Target();
    UpdateRate();
    Source();
    ServerSlotName();
    ScsiDevice();
    ScsiFileId();
}

}  // namespace korvane
