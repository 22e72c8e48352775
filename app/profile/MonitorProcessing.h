#pragma once

// What the profile model asks of its monitor processing: the processing owns the parameter rows
// of the group elements and EQ bands, follows the profile unit, and computes and writes the
// monitors. The profile manager owns one, created through the factory it is given.

#include "IKvGroups.h"
#include "KvTypes.h"

#include <memory>

class IKvParams;

class IMonitorProcessing {
 public:
  virtual ~IMonitorProcessing() = default;

  // The processing's own parameter set (element, EQ and monitor rows).
  virtual IKvParams* GetParams() = 0;
  virtual bool IsActive() = 0;
  // Switches on (recomputing everything) or off (running Deactivate when it was on).
  virtual tKvResult SetActive(bool on, int resetRows) = 0;
  // The switch-off reset of the unit writes; the on flag is left as it is.
  virtual tKvResult Deactivate(int resetRows) = 0;
  // The switch-on work: claims outputs and computes every monitor.
  virtual tKvResult Activate(bool changed) = 0;

  // --- element rows ------------------------------------------------------------------------
  virtual tKvResult AddElementRows(int groupId, int element, SElement* rows) = 0;
  virtual void RemoveElementRows(SElement* rows) = 0;
  // Re-keys the element's rows to (groupId, elementIndex).
  virtual tKvResult SetElementRowKeys(int groupId, unsigned elementIndex, SElement* element) = 0;
  // Re-keys the rows of every element of the group to its position.
  virtual tKvResult SetRowGroupKeys(int groupId) = 0;
  // Clears channel references of an input or output set that the profile unit lacks.
  virtual void ValidateSetReferences(SGroup* group) = 0;
  virtual tKvResult ResetMonitorRows(int monitor) = 0;
  // Claims the outputs of an output set (null: only re-checks the claims already held).
  virtual tKvResult ClaimOutputs(SGroup* outputSet, bool releaseAll) = 0;
  // The router source number of the unit's first sum function.
  virtual void SetSumSourceBase(int base) = 0;
  // Leaves an output as it was when its row is missing.
  virtual void GetSumUsage(unsigned* functionsUsed, unsigned* functionsAvailable, int* inputsUsed,
                           unsigned* inputsAvailable) = 0;

  // --- speaker EQ bands --------------------------------------------------------------------
  virtual int AddEqBand(int groupId, int element, int band) = 0;
  // Removes one band's rows, or every band's for band < 0; band < 1 also the bass rows.
  virtual HRESULT RemoveEqRows(int groupId, int element, int band) = 0;
  // Gives the rows of an existing band another band number (the target band is free).
  virtual tKvResult MoveEqBand(int groupId, int element, int fromBand, int toBand) = 0;
  virtual unsigned GetEqBandCount(int groupId, int element, bool* band0, bool* band1) = 0;
  virtual std::unique_ptr<SEqBand[]> GetEqBands(int groupId, int element, unsigned* count) = 0;

  // --- computation -------------------------------------------------------------------------
  virtual void ScanEqResources(bool reset, bool lockCrossPoints) = 0;
  // mode 0 computes every monitor, 1 a master, 2 a cue.
  virtual tKvResult ComputeMonitor(int mode, int monitor, bool skipMix, unsigned flags) = 0;
};
