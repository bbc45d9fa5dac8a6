#include "examples/reference_sdk/upload_target.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace reference_sdk {
namespace {

UploadStatus Parse(const std::string& endpoint, const std::string& bucket = "logs") {
  UploadTarget target;
  return ParseUploadTarget(endpoint, bucket, &target);
}

UploadTarget Target(const std::string& endpoint, const std::string& bucket = "logs") {
  UploadTarget target;
  EXPECT_EQ(ParseUploadTarget(endpoint, bucket, &target), kStored) << endpoint;
  return target;
}

TEST(UploadTarget, FolderKeepsItsBytesAndLosesTrailingSlashes) {
  const UploadTarget target = Target("file:///var/100%25 logs//");
  EXPECT_TRUE(target.is_folder);
  EXPECT_EQ(target.base, "/var/100%25 logs");
  EXPECT_EQ(Target("file:///").base, "");
}

TEST(UploadTarget, StoreIsHostAndPort) {
  EXPECT_EQ(Target("http://127.0.0.1:8080").base, "http://127.0.0.1:8080");
  EXPECT_EQ(Target("https://store.example.com/").base, "https://store.example.com");
  EXPECT_EQ(Target("http://[::1]:9000").base, "http://[::1]:9000");
  EXPECT_EQ(Target("HTTPS://Store").base, "https://Store");
  EXPECT_FALSE(Target("http://h").is_folder);
}

TEST(UploadTarget, MissingEndpointOrBucketHasNoTarget) {
  EXPECT_EQ(Parse(""), kNoTarget);
  EXPECT_EQ(Parse("http://host", ""), kNoTarget);
  EXPECT_EQ(Parse("file:///tmp", ""), kNoTarget);
}

TEST(UploadTarget, OtherSchemesAreUnknown) {
  for (const char* endpoint :
       {"ftp://host", "host:80", "/var/logs", "s3://bucket", "://", "file:/x"}) {
    EXPECT_EQ(Parse(endpoint), kUnknownScheme) << endpoint;
  }
}

TEST(UploadTarget, WhatNoHostIsHasNoTarget) {
  for (const char* endpoint :
       {"http://", "http:///x", "http://user:secret@host", "http://host/path", "http://host?x",
        "http://host:", "http://host:0", "http://host:65536", "http://host:12x", "http://ho st",
        "http://host\r\nX-Evil: 1", "http://[::1", "http://[zz]:1", "http://[]", "http://[::1]x",
        "file://relative", "file://"}) {
    EXPECT_EQ(Parse(endpoint), kNoTarget) << endpoint;
  }
}

TEST(UploadTarget, BucketIsOneSafeComponent) {
  for (const char* bucket : {".", "..", "a/b", "/", "../up", "new\nline"}) {
    EXPECT_EQ(Parse("file:///tmp", bucket), kNoTarget) << bucket;
  }
  EXPECT_EQ(Parse("file:///tmp", std::string(256, 'b')), kNoTarget);
}

TEST(ObjectKey, IsApplicationIdTimeAndRandomPart) {
  EXPECT_EQ(MakeObjectKey("app-1", 1767323045, "0123456789abcdef"),
            "app-1/20260102T030405Z-0123456789abcdef.zip");
}

TEST(ObjectKey, UnsafeCharactersBecomeUnderscores) {
  EXPECT_EQ(MakeObjectKey("../a b/\xff%", 0, "x"), "_._a_b___/19700101T000000Z-x.zip");
  EXPECT_EQ(MakeObjectKey("..", 0, "x"), "_./19700101T000000Z-x.zip");
  EXPECT_EQ(MakeObjectKey("", 0, "x"), "_/19700101T000000Z-x.zip");
}

TEST(ObjectKey, LongApplicationIdIsCut) {
  EXPECT_EQ(MakeObjectKey(std::string(100000, 'a'), 0, "x").find('/'), 128U);
}

TEST(ObjectKey, RandomPartIsSixteenDigitsAndDiffers) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string text = RandomHex();
    EXPECT_EQ(text.size(), 16U);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100U);
}

TEST(ObjectUrl, PercentEncodesBucketAndKey) {
  EXPECT_EQ(ObjectUrl(Target("http://h:1", "b k:+\xc3\xa4"), "a-_.~/x=y.zip"),
            "http://h:1/b%20k%3A%2B%C3%A4/a-_.~/x%3Dy.zip");
}

}  // namespace
}  // namespace reference_sdk
