// Fuzzes the feed reading: any bytes are read or rejected with the program's error, and a
// feed read once adds nothing when it is read again.

#include "base/Error.h"
#include "feed/FeedReader.h"
#include "tools/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray Bytes = InputBytes(Data, Size);
    // Category 0 (id 5) is watched, category 1 (id 7) is not.
    const TCategoryFilter Filter{{QStringLiteral("category_id=5"), QStringLiteral("category_id=7")},
                                 [](int Index) { return Index == 0; }};
    TFeedReader Reader;
    TProjectList Projects;
    int Added = 0;
    try {
        Added = Reader.ReadFeedData(Bytes, Projects, Filter);
    } catch (const EError &E) {
        Check(!E.Message().isEmpty(), "an error tells what went wrong");
        return 0;
    }
    Check(Added == Projects.Count(), "the count is the number of projects added");
    int Again = -1;
    try {
        Again = Reader.ReadFeedData(Bytes, Projects, Filter);
    } catch (const EError &) {
        Check(false, "a feed that was read once is read again");
    }
    Check(Again == 0, "a project is added once");
    return 0;
}
