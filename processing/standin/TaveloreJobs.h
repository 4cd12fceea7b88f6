#pragma once
// The processing behind the service stand-in's tavelore API. A started tavelore
// becomes a job folder <data>/jobs/<tavelore id>: its registered photos are
// copied there out of the stand-in's object store under the file names the
// client sent, a project file <tavelore id>.3dp beside them holding one shot
// per photo is written (the shots name the photos relative to it, so the
// downloaded project finds the client's photos beside it, and each shot's
// image hash is the storage key the photo was uploaded under, by which a
// client that has not got the photo fetches that capture's own), and the local
// batch program computes it, run as a child process with the command line of
// the client's local processing:
//
//   <batch> --proxy <max pixels> --output <project> --infile <project> --progress <status file> --fkp
//
// A tavelore that was sent a project document (a file of type "source": the
// resubmission of a capture changed on the desktop, which names the capture's
// tavelore as its reference, "refPID") is computed from that document's photos
// instead: each shot's photo, by its file name, is one registered with this
// tavelore or, when none is, the one of that name in the reference tavelore's
// job folder. Shots whose photo the service has not are left out. A tavelore
// sent neither photos nor a document but naming a reference (a regeneration
// of the mesh) computes the reference's photos, those its project names, and
// its mesh at the quality level it was created with ("meshquality", 1 to 9:
// the batch program's --meshquality) and, given a box ("meshbbox", low
// corner then high corner), only inside it (--meshbbox); other results hold
// a draft mesh of the whole capture.
//
// The progress answers follow the status file (three lines: a number, the
// fraction of the step done, the step 1 to 5; 99 at the end): "PREPARING" until
// the program runs, "PROCESSING" with (step - 1 + fraction) * 20 while it runs,
// then "DONE" (exit status 0, step 99, fraction 1 and the project present) or
// "ERROR". An "ERROR" answer carries the reason for the user (the batch
// program's own, the last line of its status file, else what the service
// saw) and whether the computation failed or was cancelled: stopped before
// its end by the service's stop, or the batch program cancelled (exit status
// 3). The computed project is the tavelore's scene in the format "3DP", handed
// out as a remote service's: without the root's path, which named the job
// folder, so that nothing handed out names a folder of the service's; the
// mesh package its compact mesh names is served by its content key. A job's
// end and its reason are kept in <job>/state, so finished tavelores answer
// after a restart as well; the batch program's process id is kept in
// <job>/batch.pid while it runs, so that a service that was killed takes up
// its unfinished jobs at the next start (takeUpUnfinished).

#include "cloud/standin/CloudStandIn.h"
#include "webpanel/standin/WebStandIn.h"

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zp {
inline namespace processing {

namespace standin {

struct TaveloreJobSettings {
  std::string dataFolder;    // jobs go under <dataFolder>/jobs
  std::string batchProgram;  // the local batch program
  std::string bucket;        // where the client puts its photos
  int maxPixels = 6000000;
  // Jobs of one member computed at once (each a thread and a batch program):
  // a member past it is refused the start of another until one ends.
  int maxRunningPerMember = 2;
  // Photos one job may have registered: past it a file is refused.
  std::size_t maxFilesPerJob = 1000;
};

class TaveloreJobs : public webpanel::standin::TaveloreProcessor {
public:
  TaveloreJobs(cloud::standin::CloudStandIn& storage, TaveloreJobSettings settings);
  // Stops the running batch programs with the processes they started (SIGTERM,
  // SIGKILL after 10 s) and waits for the jobs' threads.
  ~TaveloreJobs() override;
  TaveloreJobs(const TaveloreJobs&) = delete;
  TaveloreJobs& operator=(const TaveloreJobs&) = delete;

  // The highest tavelore number among the job folders ("T<n>"), 0 when none:
  // the next ids are issued above it.
  int highestJobNumber() const;
  // The jobs a service killed outright left without an end: one whose batch
  // program still runs is followed again until it ends; one whose program
  // ended is concluded from what it wrote (done when it reported its success
  // and left its project); one stopped before its program started failed.
  void takeUpUnfinished();

  void taveloreCreated(const std::string& id, const std::vector<std::pair<std::string, std::string>>& pairs) override;
  void taveloreMember(const std::string& id, const std::string& memberId) override;
  void fileAdded(const webpanel::standin::TaveloreFile& file) override;
  std::string startRefusal(const std::string& id) override;
  std::string fileRefusal(const webpanel::standin::TaveloreFile& file) override;
  bool startProcessing(const std::string& id, std::string& message) override;
  bool progress(const std::string& id, std::string& message, std::string& value) override;
  bool failure(const std::string& id, std::string& reason, bool& cancelled) override;
  bool scene(const std::string& id, const std::string& format, std::string& bytes) override;
  // The mesh package of a finished job's project, by its content key: the
  // file of that name in the project's data folder <job>/<id>/; the job
  // holding it is looked for among the member's own.
  bool keyedFile(const std::string& tavelore, const std::string& key, std::string& bytes) override;
  std::string keyedFileTavelore(const std::string& key,
                                const std::function<bool(const std::string& tavelore)>& mine) override;

  // The reason a job failed or was cancelled ("" while it runs or when it
  // succeeded).
  std::string failureReason(const std::string& id) const;
  // Waits up to ms milliseconds for the job to end; true when it has.
  bool waitForEnd(const std::string& id, int ms) const;

private:
  enum class State { Created, Preparing, Running, Done, Failed, Cancelled };
  struct Job {
    State state = State::Created;
    std::vector<webpanel::standin::TaveloreFile> images;
    webpanel::standin::TaveloreFile source;  // the project document sent, if any
    std::string reference;                   // the tavelore it refines ("refPID")
    // The member whose part of the store its photos come from and its mesh
    // packages go to; empty: the whole store, by the keys as stored.
    std::string member;
    int meshQuality = 0;                     // "meshquality" of the creation, 1 to 9; 0 when none
    std::string meshBox;                     // "meshbbox": x0,y0,z0,x1,y1,z1; empty for the whole mesh
    // A capture's first tavelore: created for an asset ("callback") without
    // naming a reference ("refPID", which every other request with a callback
    // carries, if empty); its mesh is a draft whatever quality it names.
    bool firstCapture = false;
    std::string reason;
    pid_t child = -1;
    pid_t adopted = -1;  // a batch program an earlier run of the service started
    std::string adoptedStart;  // its start time, as /proc/<pid>/stat gives it
  };
  // A photo of a job: its file name, its bytes and the storage key it was
  // uploaded under (without "IMAGES/"; empty when unknown).
  struct JobPhoto {
    std::string fileName;
    std::string bytes;
    std::string key;
  };

  void run(const std::string& id, Job job);
  // Copies the photos, writes the project and runs the batch program; "" or
  // the reason it failed, *cancelled telling whether it was stopped before
  // its end.
  std::string process(const std::string& id, const Job& job, bool* cancelled);
  // The photos of a job sent a project document; "" or the reason there are none.
  std::string sourcePhotos(const std::string& id, const Job& job, const std::vector<std::string>& keys,
                           std::vector<JobPhoto>& photos);
  // The photos the document names: those registered with the job by that
  // file name, else those of the reference's job folder; "" or the reason
  // there are none (what names the document in it).
  std::string namedPhotos(const std::string& id, const Job& job, const std::vector<std::string>& keys,
                          const std::string& document, const std::string& what, std::vector<JobPhoto>& photos);
  // What a batch program's run left: "" when it succeeded (its mesh packages
  // then put into the store), else the reason; the exit status when known.
  std::string conclude(const std::string& id, bool exitKnown, int exitStatus, bool stopped, bool* cancelled);
  // Follows a batch program of an earlier run until it ends, then concludes its job.
  void follow(const std::string& id, pid_t pid, const std::string& started);
  void finish(const std::string& id, const std::string& reason, bool cancelled);
  std::string jobFolder(const std::string& id) const;
  // The job, or a finished one recorded in its folder (then kept); null when
  // there is none. Called with mutex_ held.
  Job* findJob(const std::string& id);
  // A finished job recorded in its folder; false when there is none.
  bool loadFinished(const std::string& id, Job& job) const;

  // Joins the threads of the jobs that ended. Called with mutex_ held.
  void joinEnded();

  cloud::standin::CloudStandIn& storage_;
  const TaveloreJobSettings settings_;
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  std::map<std::string, Job> jobs_;
  // The thread of each job that runs or ended and was not joined yet, by id.
  std::map<std::string, std::thread> m_threads;
  std::vector<std::string> m_endedThreads;
  bool stopping_ = false;
};

}  // namespace standin

}  // namespace processing
}  // namespace zp
