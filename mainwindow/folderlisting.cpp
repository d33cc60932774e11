// The folder listing: the selected folder turned into table rows, one per readable "*.mp3" file.
#include "mainwindow/tavrelfrm.h"
#include "filelist/listing/folderlisting.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"
#include "platform/text/text.h"
#include "tag/filemp3.h"

#include <chrono>
#include <utility>

namespace tavrel {

bool ListingActive = false;

void TfrmMain::LeftViewChange(QObject*, TTreeNode* Node) {
    if (TreeRefreshing != 0) return;
    const char separator = PathSeparator(kNativePathRule);
    std::string relative;
    for (TTreeNode* node = Node; node != nullptr; node = node->GetParent())
        relative = node->Text() + separator + relative;
    std::string folder = JoinFolderPath(LeftView->_GetDirectoryName(), relative);
    if (listingDepth_ >= kNestedListingsMax) {
        // The innermost listing stops after its current file, as it would for a listing started
        // inside it, and lists this folder in its place; a choice replaced again before then is
        // not listed at all.
        replacingFolder_ = std::move(folder);
        ListingActive = false;
        return;
    }
    ShowFileList(folder);
}

void TfrmMain::ShowFileList(const std::string& folder) {
    struct Nesting {
        TfrmMain& w;
        explicit Nesting(TfrmMain& window) : w(window) { ++w.listingDepth_; }
        ~Nesting() {
            if (--w.listingDepth_ == 0) w.replacingFolder_.reset();
        }
    } nesting(*this);

    std::string current = folder;
    for (;;) {
        SetStatusText(QString::fromUtf8(texts::kListingFiles));
        RightView->Items()->Clear();
        FilePathList = std::make_unique<TStringList>();

        ListingActive = true;
        std::intptr_t rowIndex = 0;
        {
            // The search and the files are fetched ahead by the pool; this thread takes them one
            // after the other and never waits in a call on the storage itself: while the next
            // answer is not there, it handles events, as after a file.
            FolderListing listing(current);
            listing.SetWaker(WakeMessageLoop);
            ListedFile file;
            // A disk that answers within the patience is waited for; one that did not once is
            // slow storage, whose answers are taken in batches between the events.
            std::chrono::microseconds patience = FolderListing::kPatience;
            for (;;) {
                const FolderListing::Step step = listing.TryNext(file, patience);
                if (step == FolderListing::Step::End) break;
                if (step == FolderListing::Step::Wait) {
                    patience = std::chrono::microseconds(0);
                    WaitForMessages(FolderListing::kBatchWaitMilliseconds);
                } else {
                    if (AddFileRow(rowIndex, file.path, &file.bytes)) ++rowIndex;
                    ProcessMessages();
                }
                // A listing started meanwhile has finished, or a newer choice is to replace this
                // one: this one adds nothing more. Once the program is to end, nobody will see the
                // rest.
                if (!ListingActive || Terminated()) break;
            }
            // Leaving the block ends the read-ahead: nothing fetched for this listing is kept.
        }
        ListingActive = false;
        if (!replacingFolder_ || Terminated()) break;
        current = std::move(*replacingFolder_);
        replacingFolder_.reset();
    }
    RightView->AlphaSort();
    SetStatusText(QString());
}

bool TfrmMain::AddFileRow(std::intptr_t rowIndex, const std::string& path) {
    return AddFileRow(rowIndex, path, nullptr);
}

bool TfrmMain::AddFileRow(std::intptr_t rowIndex, const std::string& path, const FetchedFile* fetched) {
    CFileMP3 file;
    const bool read = fetched != nullptr ? file.ReadFetched(path.c_str(), *fetched) : file.Read(path.c_str());
    if (!read) {
        ShowMessageBox(path + ProgramText(texts::kReadFailed), ProgramText(texts::kFileReadError), kMbOk);
        return false;
    }
    const FILE_MP3& record = file.Record;
    TListItem* row = RightView->Items()->Add();
    row->SetData(rowIndex);
    // The row index is always the list's current length, so this appends.
    FilePathList->insert(FilePathList->begin() + rowIndex, record.FullPath);
    const ListingRow cells = RowOf(record);
    row->SetCaption(cells.album, TextEncoding::Cp932);
    row->AddSubItem(cells.trackText, TextEncoding::Cp932);
    if (cells.trackNameIsFileName) row->AddSubItem(cells.trackName, TextEncoding::Native);
    else row->AddSubItem(cells.trackName, TextEncoding::Cp932);
    row->AddSubItem(cells.artist, TextEncoding::Cp932);
    row->AddSubItem(cells.comment, TextEncoding::Cp932);
    return true;
}

}  // namespace tavrel
