/*
 * Column indices shared by the list and the sorter. The values from kIoReads through kIoOtherBytes
 * form one range that the sorter maps onto the record's io array.
 */
#pragma once

namespace kestrin::details_column {

// Columns of the Details list whose cells the view fills itself.
enum Column {
    kName = 0,
    kImageType = 1,
    kPid = 2,
    kStatus = 3,
    kUserName = 4,
    kSessionId = 5,
    kCpu = 6,
    kCpuTime = 7,
    kWorkingSet = 8,
    kPeakWorkingSet = 9,
    kWorkingSetDelta = 10,
    kPrivateWorkingSet = 11,
    kCommitSize = 12,
    kPagedPool = 13,
    kNonPagedPool = 14,
    kPageFaults = 15,
    kPageFaultDelta = 16,
    kBasePriority = 17,
    kHandles = 18,
    kThreads = 19,
    kUserObjects = 20,
    kGdiObjects = 21,
    kIoReads = 22,
    kIoOtherBytes = 27,
    kImagePath = 28,
    kCommandLine = 29,
    kDescription = 31,
    kDep = 32,
};

}  // namespace kestrin::details_column
