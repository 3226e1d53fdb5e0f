#pragma once

#include "backend/domainwire/NativeDomainWire.h"

// The records of the activity ledger as the activity routes return them:
// batches, cards, facts, observations, analysis runs, artifacts, recaps and
// the minutes per workline. Built once, on first use, and shared.
namespace kw::NativeDomainWire {

// Field maps, used as the required or optional half of object rules.
const Fields& activitySource();       // where a record came from; always optional members
const Fields& activityBatchFields();  // one capture batch as the ledger keeps it
const Fields& activityItemFields();   // one timeline item; always required members

const Rule& activityCard();
const Rule& activityFact();
const Rule& activityObservation();
const Rule& activityAnalysis();
const Rule& activityItem();  // a timeline item: exactly activityItemFields
const Rule& activityArtifact();
// A timeline item with its artifacts; its own map, so a timeline item that
// carries "artifacts" is still refused.
const Rule& activityDetailItem();
const Rule& activityRecapItem();
const Rule& activityRecapDocument();
const Rule& activityRecord();  // one card's share of a workline
const Rule& activityDistribution();

}  // namespace kw::NativeDomainWire
